/*
 * Turns a plan into per-file diffs, check findings and one summary sentence, writing nothing.
 * preview_plan reads the current side of every planned file, then gathers the secrets of both
 * sides of all files, and only then builds the diffs, so a secret found in one file is masked in
 * the others too. The findings and the session switch come from the entry whose path equals
 * config_path. The summary is put together last because it needs both.
 */
#include "codexconfig/config_preview.hpp"

#include <algorithm>
#include <array>

#include "codexconfig/config_facts.hpp"
#include "codexconfig/secret_mask.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/text.hpp"
#include "core/unified_diff.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::string_view kReplacesUnparseableNotice = "当前配置文件无法解析，写入会整体替换它。";

}  // namespace

CXA_JSON_ANSWER(FilePreview, path, existed, changed, added_lines, removed_lines, diff)
CXA_JSON_ANSWER(ConfigPreview, summary, files, findings, notice, session_switch)

FilePreview file_preview(const std::filesystem::path& path,
                         const std::optional<std::string>& before,
                         const std::optional<std::string>& after,
                         const std::vector<std::string>& secrets) {
  // The diff is made from the raw text and masked afterwards, so a replaced key still counts as a
  // changed line even if both sides look alike once masked.
  const UnifiedDiff diff = unified_diff(before, after, path.filename().string());
  return FilePreview{.path = display_path(path),
                     .existed = before.has_value(),
                     .changed = before != after,
                     .added_lines = diff.added_lines,
                     .removed_lines = diff.removed_lines,
                     .diff = to_display_text(mask_secrets(diff.text, secrets))};
}

// Each part adds its separator only when text stands before it, so an empty plan summary leaves no
// leading "；". With the plan words "A", two errors and no switch the result is "A；写入后配置中仍有 2
// 个错误，见下方检查结果；写入前会先备份当前配置。".
std::string preview_summary(const std::string& plan_summary,
                            const std::optional<SessionSwitch>& sessions,
                            const std::vector<Finding>& findings) {
  std::string text = plan_summary;
  const auto errors = std::ranges::count_if(
      findings, [](const Finding& finding) { return finding.severity == Severity::error; });
  if (errors > 0) {
    if (!text.empty()) text += "；";
    text += "写入后配置中仍有 " + std::to_string(errors) + " 个错误，见下方检查结果";
  }
  if (sessions) {
    // A switch may have no words to show; it then adds neither text nor separator.
    if (const std::string hidden = hidden_sessions_words(*sessions); !hidden.empty()) {
      if (!text.empty()) text += "；";
      text += hidden;
    }
  }
  if (!text.empty()) text += "；";
  text += "写入前会先备份当前配置。";
  return text;
}

Result<ConfigPreview> preview_plan(const CodexPaths& paths, const ConfigPlan& plan,
                                   std::optional<std::string_view> secret,
                                   const SessionCounter& sessions) {
  // Holds the current side of plan.files at the same index. Each file is read once, so the
  // secrets, the diff and the session switch all work from the same bytes.
  std::vector<std::optional<std::string>> befores;
  befores.reserve(plan.files.size());
  for (const PlannedFile& file : plan.files) {
    befores.push_back(CXA_TRY(read_current_file(file.path)));
  }
  // The secret as written (trimmed), and any secret either side of a file
  // already holds: the diff may show an old one going away, or show a line
  // of a multi-line value without its key.
  std::vector<std::string> secrets;
  if (secret) secrets.emplace_back(trim_unicode_space(*secret));
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const std::array<const std::optional<std::string>*, 2> sides = {&befores[i],
                                                                    &plan.files[i].after};
    for (const auto* side : sides) {
      // A file to be created has no current side and a file to be removed has no planned one.
      if (!side->has_value()) continue;
      for (std::string& found : secrets_in(**side)) secrets.push_back(std::move(found));
    }
  }

  ConfigPreview preview;
  if (plan.replaces_unparseable_config) preview.notice = std::string(kReplacesUnparseableNotice);
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const PlannedFile& file = plan.files[i];
    preview.files.push_back(file_preview(file.path, befores[i], file.after, secrets));
    if (file.path == paths.config_path) {
      // A plan that removes config.toml leaves the findings empty, as there is no text to check.
      if (file.after.has_value()) {
        preview.findings = check_config_text(*file.after, planned_facts(paths, plan));
      }
      preview.session_switch = session_switch_of(befores[i], file.after, sessions);
    }
  }
  preview.summary = preview_summary(plan.summary, preview.session_switch, preview.findings);
  return preview;
}

}  // namespace cxa::codexconfig
