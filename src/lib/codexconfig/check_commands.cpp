// The configuration check and its mends, as commands: the rules
// (config_check.cpp) run on config.toml as it is, with the facts of this
// machine (config_facts.cpp); a mend goes through the guarded write like
// every other change of the configuration.

#include <optional>
#include <string>
#include <vector>

#include "codexconfig/codex_findings.hpp"
#include "codexconfig/codex_probe.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/config_facts.hpp"
#include "codexconfig/config_plan.hpp"
#include "codexconfig/guarded_write.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

// The mends the ids name, each checked: known and fixable.
Result<std::vector<ConfigFixer>> fixers_for(const std::vector<std::string>& ids) {
  if (ids.empty()) {
    return fail(AppError::user("invalid_argument", "请至少选择一个要修复的检查项。"));
  }
  std::vector<ConfigFixer> fixers;
  for (const std::string& id : ids) {
    const CheckRule* rule = find_check_rule(id);
    if (rule == nullptr) {
      return fail(AppError::user("invalid_argument", "没有这个检查项，无法修复。", id));
    }
    if (!rule->fixable()) {
      return fail(AppError::user("invalid_argument",
                                 "这个检查项不能自动修复，请按提示手动修改配置文件。", id));
    }
    fixers.push_back(rule->fix);
  }
  return fixers;
}

// config.toml with the mends applied, as a plan; an empty plan when they
// change nothing (also when there is no config.toml).
Result<ConfigPlan> plan_fixes(const CodexPaths& paths, const std::vector<ConfigFixer>& fixers) {
  if (!system::metadata_readable(paths.config_path)) return ConfigPlan{};
  const std::string before = CXA_TRY(system::read_utf8_file(paths.config_path));
  std::string after = before;
  for (const ConfigFixer fix : fixers) after = CXA_TRY(fix(after));
  if (after == before) return ConfigPlan{};
  return ConfigPlan{.files = {{.path = paths.config_path, .after = std::move(after)}}};
}

}  // namespace

Task<Result<ConfigCheck>> check_codex_config(Context& ctx) {
  Result<CodexPaths> paths = CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  // Bytes, not text: a file that is not UTF-8 is a finding, not a failure.
  Result<std::vector<Finding>> findings =
      co_await on_pool(ctx.pool, [&]() -> Result<std::vector<Finding>> {
        if (!system::metadata_readable(paths->config_path)) return std::vector<Finding>{};
        const std::string text = CXA_TRY(system::read_file_bytes(paths->config_path));
        return check_config_text(text, current_facts(*paths));
      });
  if (!findings) co_return fail(std::move(findings).error());
  ConfigCheck check{.findings = std::move(*findings), .verification = std::nullopt};
  auto asking = ask_installed_codex(ctx, *paths);
  if (std::optional<CodexJudgement> judgement = co_await std::move(asking)) {
    add_codex_findings(check.findings, *judgement);
    check.verification = std::move(judgement->verification);
  }
  co_return check;
}

Task<Result<WriteResult>> fix_codex_config(Context& ctx, std::vector<std::string> ids) {
  Result<std::vector<ConfigFixer>> fixers = fixers_for(ids);
  if (!fixers) co_return fail(std::move(fixers).error());
  Result<CodexPaths> paths = CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  // Nothing to mend: no backup, no write, the state as it is.
  Result<bool> nothing = co_await on_pool(ctx.pool, [&]() -> Result<bool> {
    return CXA_TRY(plan_fixes(*paths, *fixers)).files.empty();
  });
  if (!nothing) co_return fail(std::move(nothing).error());
  if (*nothing) {
    Result<CodexConfigState> config =
        co_await on_pool(ctx.pool, [&] { return read_config_state(*paths); });
    if (!config) co_return fail(std::move(config).error());
    co_return WriteResult{.ok = true,
                          .message = "配置文件中没有可以自动修复的问题，未做任何修改。",
                          .backup = std::nullopt,
                          .config = std::move(*config),
                          .notice = std::nullopt,
                          .verification = std::nullopt};
  }
  ConfigPlan plan;
  ConfigChange change{
      .prepare = [&]() -> Result<void> {
        plan = CXA_TRY(plan_fixes(*paths, *fixers));
        return {};
      },
      .write = [&] { return commit_plan(*paths, plan); },
  };
  auto writing =
      guarded_config_write(ctx, *paths, "已修复所选问题，并已重新读取配置文件。", std::move(change));
  co_return co_await std::move(writing);
}

}  // namespace cxa::codexconfig
