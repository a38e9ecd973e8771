#include "codexconfig/codex_findings.hpp"

#include <algorithm>
#include <string>

namespace cxa::codexconfig {

void add_codex_findings(std::vector<Finding>& findings, const CodexJudgement& judgement) {
  const CodexVerification& verdict = judgement.verification;
  const std::string codex =
      verdict.codex_version ? "Codex " + *verdict.codex_version : std::string("Codex");
  if (verdict.accepted == false) {
    findings.insert(findings.begin(),
                    Finding{.id = std::string(kCodexRefuses),
                            .severity = Severity::error,
                            .message = "已安装的 " + codex + " 拒绝加载这个配置：" + verdict.message,
                            .line = std::nullopt,
                            .fixable = false});
  }
  for (const std::string& key : judgement.ignored_keys) {
    const bool reported = std::ranges::any_of(findings, [&](const Finding& finding) {
      return finding.severity == Severity::info &&
             finding.message.find("`" + key + "`") != std::string::npos;
    });
    if (reported) continue;
    findings.push_back(Finding{.id = std::string(kCodexIgnores),
                               .severity = Severity::info,
                               .message = "已安装的 " + codex + " 会忽略设置 `" + key +
                                          "`，它不起作用，可以删除。",
                               .line = std::nullopt,
                               .fixable = false});
  }
}

}  // namespace cxa::codexconfig
