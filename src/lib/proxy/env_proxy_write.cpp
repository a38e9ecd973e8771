#include "proxy/env_proxy_write.hpp"

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/home_lock.hpp"
#include "codexconfig/write_targets.hpp"
#include "core/json_answer.hpp"
#include "core/turn_queue.hpp"
#include "platform/launch_env.hpp"
#include "proxy/commands.hpp"
#include "proxy/env_file.hpp"
#include "proxy/env_file_io.hpp"
#include "system/atomic_file.hpp"
#include "system/file_io.hpp"

namespace cxa::proxy {

namespace {

// The environment file's part of the write, holding the home's lock against
// other processes: the Codex home made, the file (or the user's own file a
// link leads to) rewritten and narrowed to the user. Its value is what the
// answer adds about a link.
Result<std::string> rewrite_env_file_in_home(Context& ctx, bool enabled, std::uint16_t port) {
  const auto paths = CXA_TRY(codexconfig::CodexPaths::resolve(ctx));
  const system::FileLock lock =
      CXA_TRY(codexconfig::lock_codex_home(paths, ctx.settings.home_lock_wait));
  const auto linked = CXA_TRY(codexconfig::linked_write_targets({paths.env_path}));
  const std::filesystem::path destination = linked.empty() ? paths.env_path : linked[0].target;
  const std::string text = CXA_TRY(read_env_file_text(paths.env_path));
  CXA_TRY(system::atomic_write(destination, rewrite_env_file(text, enabled, port)));
  CXA_TRY(system::tighten_user_permissions(destination));
  return codexconfig::linked_files_note(linked);
}

}  // namespace

CXA_JSON_ANSWER(EnvProxyWriteResult, ok, message, state)

Task<Result<void>> apply_user_proxy_env(const Context& ctx, bool enabled, std::uint16_t port) {
  return platform::apply_user_proxy_env(ctx.platform, user_home(ctx),
                                        platform::UserProxyEnv{.enabled = enabled, .port = port},
                                        ctx.pool);
}

Task<Result<EnvProxyWriteResult>> write_env_proxy_config(Context& ctx, bool enabled,
                                                         std::uint16_t port) {
  if (enabled && port == 0) {
    co_return fail(AppError::user("proxy_port_invalid", "代理端口不符合预期。"));
  }
  // The .env file lies in the Codex home: its change takes its turn with
  // the configuration's.
  const TurnQueue::Turn turn = co_await ctx.home_writes->wait_turn();
  auto rewritten =
      co_await on_pool(ctx.pool, [&] { return rewrite_env_file_in_home(ctx, enabled, port); });
  const std::string link_note = CXA_CO_TRY(std::move(rewritten));
  auto applied = co_await apply_user_proxy_env(ctx, enabled, port);
  CXA_CO_TRY(std::move(applied));

  EnvProxyWriteResult result;
  result.message =
      enabled ? "已永久设置环境代理端口 " + std::to_string(port) + "。新开的 Codex 会使用这个代理。"
              : std::string("已移除永久环境代理设置。");
  result.message += link_note;
  auto state = co_await on_pool(ctx.pool, [&] { return read_env_proxy_config(ctx); });
  result.state = CXA_CO_TRY(std::move(state));
  co_return result;
}

}  // namespace cxa::proxy
