/*
 * Turns a `CodexJudgement` into findings the configuration check can show beside its own.
 * `add_codex_findings` changes the caller's list in place, so it must run after the file's own
 * rules have filled it: two of its three steps look for what those rules report. `key_path_of`
 * splits a dotted key, both for that comparison and for `mends_for`, which removes the keys.
 */
#include "codexconfig/codex_findings.hpp"

#include <algorithm>
#include <string>

#include "codexconfig/ignored_keys.hpp"

namespace cxa::codexconfig {

tomledit::KeyPath key_path_of(std::string_view dotted) {
  tomledit::KeyPath path;
  std::size_t at = 0;
  // The `<=` lets the last segment through: for "a.b" the passes start at 0 and 2, and the next
  // start, 4, is past the size 3. An empty string gives one empty segment.
  while (at <= dotted.size()) {
    const std::size_t dot = std::min(dotted.find('.', at), dotted.size());
    path.emplace_back(dotted.substr(at, dot - at));
    at = dot + 1;
  }
  return path;
}

void add_codex_findings(std::vector<Finding>& findings, const CodexJudgement& judgement) {
  const CodexVerification& verdict = judgement.verification;
  const std::string codex =
      verdict.codex_version ? "Codex " + *verdict.codex_version : std::string("Codex");
  // `accepted` has three states; with no verdict neither this test nor `== true` holds, so an
  // unanswered question adds no refusal.
  if (verdict.accepted == false) {
    findings.insert(findings.begin(), Finding{.id = std::string(kCodexRefuses),
                                              .severity = Severity::error,
                                              .message = "已安装的 " + codex +
                                                         " 拒绝加载这个配置：" + verdict.message,
                                              .line = judgement.refusal_line,
                                              .fixable = false});
  }
  // The effective catalogue lacks the model: the check's own rule already
  // says so when a catalogue file is named; Codex's bundled one only Codex
  // knows.
  if (judgement.model_without_metadata &&
      std::ranges::none_of(
          findings, [](const Finding& finding) { return finding.id == kModelNotInCatalog; })) {
    findings.push_back(
        Finding{.id = std::string(kModelNotInCatalog),
                .severity = Severity::warning,
                .message = model_without_metadata_warning(*judgement.model_without_metadata),
                .line = std::nullopt,
                .fixable = false});
  }
  for (const std::string& key : judgement.ignored_keys) {
    if (codex_ignores(key_path_of(key))) continue;
    std::string message = "已安装的 " + codex;
    message += " 会忽略设置 `";
    message += key;
    message += "`，它不起作用，可以删除。";
    // `judge` records a line for at most one key, the one the strict load stopped at; other keys
    // are reported without a line.
    const auto line = judgement.ignored_key_lines.find(key);
    findings.push_back(Finding{.id = std::string(kCodexIgnores),
                               .severity = Severity::info,
                               .message = std::move(message),
                               .line = line != judgement.ignored_key_lines.end()
                                           ? std::optional<int>(line->second)
                                           : std::nullopt,
                               .fixable = true});
  }
}

}  // namespace cxa::codexconfig
