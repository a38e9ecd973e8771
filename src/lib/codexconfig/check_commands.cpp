// The configuration check and its mends, as commands: the rules
// (config_check.cpp) run on config.toml as it is, with the facts of this
// machine (config_facts.cpp); a mend goes through the guarded write like
// every other change of the configuration.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codexconfig/codex_findings.hpp"
#include "codexconfig/codex_probe.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/config_facts.hpp"
#include "codexconfig/config_fix.hpp"
#include "codexconfig/config_plan.hpp"
#include "codexconfig/config_preview.hpp"
#include "codexconfig/guarded_write.hpp"
#include "codexconfig/session_count.hpp"
#include "codexconfig/session_providers.hpp"
#include "core/display_text.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

using Mend = std::function<Result<ConfigMend>(std::string_view text)>;

// The mends the ids name, each checked: known and fixable. The keys the
// installed Codex said it ignores (`codex_ignored`) are what "codex-ignores"
// removes.
Result<std::vector<Mend>> fixers_for(const std::vector<std::string>& ids,
                                     const std::vector<tomledit::KeyPath>& codex_ignored) {
  if (ids.empty()) {
    return fail(AppError::user("invalid_argument", "请至少选择一个要修复的检查项。"));
  }
  std::vector<Mend> fixers;
  for (const std::string& id : ids) {
    if (id == kCodexIgnores) {
      fixers.emplace_back(
          [codex_ignored](std::string_view text) { return remove_key_paths(text, codex_ignored); });
      continue;
    }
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

// config.toml with the mends applied, and the files they add beside it, as
// a plan; an empty plan when they change nothing (also when there is no
// config.toml). A mend never replaces a file the user already has, nor
// removes the table of a provider in `used` (one Codex's sessions need).
Result<ConfigPlan> plan_fixes(const CodexPaths& paths, const std::vector<Mend>& fixers,
                              const ProviderIds& used) {
  if (!system::metadata_readable(paths.config_path)) return ConfigPlan{};
  const std::string before = CXA_TRY(system::read_utf8_file(paths.config_path));
  std::string after = before;
  std::vector<MendedFile> added;
  for (const Mend& fix : fixers) {
    ConfigMend mend = CXA_TRY(fix(after));
    after = std::move(mend.config);
    for (MendedFile& file : mend.files) added.push_back(std::move(file));
  }
  if (after == before && added.empty()) return ConfigPlan{};
  if (const auto dropped = dropped_providers(before, after, used); !dropped.empty()) {
    return fail(provider_table_kept(dropped));
  }
  ConfigPlan plan{.files = {{.path = paths.config_path, .after = std::move(after)}},
                  .replaces_unparseable_config = false,
                  .summary = "将修复所选的 " + std::to_string(fixers.size()) + " 类问题"};
  for (MendedFile& file : added) {
    const std::filesystem::path path = paths.codex_dir / file.name;
    if (constexpr std::string_view kProfileSuffix = ".config.toml";
        file.name.ends_with(kProfileSuffix)) {
      const std::string profile = file.name.substr(0, file.name.size() - kProfileSuffix.size());
      plan.summary += "，把配置档 " + profile + " 移到 " + file.name + "（之后用 codex -p " +
                      profile + " 使用它）";
    }
    if (system::metadata_readable(path)) {
      return fail(AppError::user("fix_target_exists",
                                 "Codex 配置目录中已经有 " + file.name +
                                     "，为了不覆盖它，没有自动修复；请手动合并这两份设置。",
                                 display_path(path)));
    }
    plan.files.push_back({.path = path, .after = std::move(file.text)});
  }
  return plan;
}

// A fix is done when Codex says so: "已修复" only when the installed Codex
// loads the result; otherwise the answer names what remains, in Codex's
// words, and is not ok (the files stay written, with their backup). Profiles
// moved to their own files are named with how to use them.
void tell_fix_outcome(WriteResult& result, const std::vector<std::string>& other_files) {
  const std::optional<CodexVerification>& verdict = result.verification;
  if (!verdict) {
    result.message =
        "已写入所选修复，并已重新读取配置文件；没有找到已安装的 Codex，无法确认它能否加载。";
  } else if (verdict->accepted == true) {
    result.message = "已修复所选问题，Codex 可以加载修复后的配置。";
  } else if (verdict->accepted == false) {
    result.ok = false;
    result.message = "已写入所选修复，但 Codex 仍拒绝加载配置：" + verdict->message;
  } else {
    result.message = "已写入所选修复，但没能确认 Codex 能否加载：" + verdict->message;
  }
  std::string moved;
  for (const std::string& name : other_files) {
    constexpr std::string_view kProfileSuffix = ".config.toml";
    if (!name.ends_with(kProfileSuffix)) continue;
    const std::string profile = name.substr(0, name.size() - kProfileSuffix.size());
    if (!moved.empty()) moved += "；";
    moved += "配置档 " + profile + " 已移到 " + name + "，使用时运行 codex -p " + profile;
  }
  if (!moved.empty()) result.notice = moved + "。";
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

namespace {

// The mends `ids` name. The keys the installed Codex ignores are its to
// name: asked afresh when "codex-ignores" is among them; a provider table in
// `used` stays, whatever Codex says of it.
Task<Result<std::vector<Mend>>> mends_for(Context& ctx, const CodexPaths& paths,
                                          const std::vector<std::string>& ids,
                                          const ProviderIds& used) {
  std::vector<tomledit::KeyPath> codex_ignored;
  if (std::ranges::find(ids, kCodexIgnores) != ids.end()) {
    auto asking = ask_installed_codex(ctx, paths);
    if (std::optional<CodexJudgement> judgement = co_await std::move(asking)) {
      for (const std::string& key : judgement->ignored_keys) {
        codex_ignored.push_back(key_path_of(key));
      }
    }
  }
  std::erase_if(codex_ignored,
                [&](const tomledit::KeyPath& path) { return removes_provider_table(path, used); });
  co_return fixers_for(ids, codex_ignored);
}

// The providers whose tables the sessions need (session_providers.hpp).
Task<ProviderIds> providers_used(Context& ctx, SessionIndex& sessions) {
  Result<SessionList> counted =
      co_await on_pool(ctx.pool, [&] { return tally_codex_sessions(ctx, sessions); });
  co_return counted ? providers_in_use(*counted) : ProviderIds{};
}

}  // namespace

Task<Result<ConfigPreview>> preview_fix_codex_config(Context& ctx, SessionIndex& sessions,
                                                     std::vector<std::string> ids) {
  Result<CodexPaths> paths = CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  auto counting = providers_used(ctx, sessions);
  const ProviderIds used = co_await std::move(counting);
  auto choosing = mends_for(ctx, *paths, ids, used);
  Result<std::vector<Mend>> fixers = co_await std::move(choosing);
  if (!fixers) co_return fail(std::move(fixers).error());
  co_return co_await on_pool(ctx.pool, [&]() -> Result<ConfigPreview> {
    const ConfigPlan plan = CXA_TRY(plan_fixes(*paths, *fixers, used));
    return preview_plan(*paths, plan, std::nullopt, session_counter(ctx, sessions));
  });
}

Task<Result<WriteResult>> fix_codex_config(Context& ctx, SessionIndex& sessions,
                                           std::vector<std::string> ids) {
  Result<CodexPaths> paths = CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  auto counting = providers_used(ctx, sessions);
  const ProviderIds used = co_await std::move(counting);
  auto choosing = mends_for(ctx, *paths, ids, used);
  Result<std::vector<Mend>> fixers = co_await std::move(choosing);
  if (!fixers) co_return fail(std::move(fixers).error());
  Result<ConfigPlan> first =
      co_await on_pool(ctx.pool, [&] { return plan_fixes(*paths, *fixers, used); });
  if (!first) co_return fail(std::move(first).error());
  // Nothing to mend: no backup, no write, the state as it is.
  if (first->files.empty()) {
    Result<CodexConfigState> config =
        co_await on_pool(ctx.pool, [&] { return read_config_state(*paths); });
    if (!config) co_return fail(std::move(config).error());
    co_return WriteResult{.ok = true,
                          .message = "配置文件中没有可以自动修复的问题，未做任何修改。",
                          .backup = std::nullopt,
                          .config = std::move(*config),
                          .notice = std::nullopt,
                          .verification = std::nullopt,
                          .session_switch = std::nullopt};
  }
  // The files beside config.toml the mends add (profile files), backed up
  // with it, so that a failed write removes them again.
  std::vector<std::string> other_files;
  for (const PlannedFile& file : first->files) {
    if (file.path != paths->config_path) other_files.push_back(file.path.filename().string());
  }
  ConfigPlan plan;
  ConfigChange change{
      .prepare = [&]() -> Result<void> {
        plan = CXA_TRY(plan_fixes(*paths, *fixers, used));
        for (const PlannedFile& file : plan.files) {
          const bool backed_up =
              file.path == paths->config_path ||
              std::ranges::find(other_files, file.path.filename().string()) != other_files.end();
          if (!backed_up) {
            return fail(AppError::user("config_changed",
                                       "配置文件在修复过程中被改动，请重新检查后再修复。"));
          }
        }
        return {};
      },
      .write = [&] { return commit_plan(*paths, plan); },
      .other_files = other_files,
  };
  auto writing = guarded_config_write(ctx, *paths, "已写入所选修复，并已重新读取配置文件。",
                                      std::move(change), session_counter(ctx, sessions));
  Result<WriteResult> result = co_await std::move(writing);
  if (result) tell_fix_outcome(*result, other_files);
  co_return result;
}

}  // namespace cxa::codexconfig
