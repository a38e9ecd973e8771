#include "codexconfig/codex_findings.hpp"

#include <algorithm>
#include <string>

#include "codexconfig/ignored_keys.hpp"

namespace cxa::codexconfig {

tomledit::KeyPath key_path_of(std::string_view dotted) {
  tomledit::KeyPath path;
  std::size_t at = 0;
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
  if (verdict.accepted == false) {
    findings.insert(findings.begin(), Finding{.id = std::string(kCodexRefuses),
                                              .severity = Severity::error,
                                              .message = "已安装的 " + codex +
                                                         " 拒绝加载这个配置：" + verdict.message,
                                              .line = std::nullopt,
                                              .fixable = false});
  }
  for (const std::string& key : judgement.ignored_keys) {
    if (codex_ignores(key_path_of(key))) continue;
    std::string message = "已安装的 " + codex;
    message += " 会忽略设置 `";
    message += key;
    message += "`，它不起作用，可以删除。";
    findings.push_back(Finding{.id = std::string(kCodexIgnores),
                               .severity = Severity::info,
                               .message = std::move(message),
                               .line = std::nullopt,
                               .fixable = true});
  }
}

}  // namespace cxa::codexconfig
