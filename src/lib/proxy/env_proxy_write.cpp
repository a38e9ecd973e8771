#include "proxy/env_proxy_write.hpp"

#include "codexconfig/codex_paths.hpp"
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

// The environment file's part of the write: the Codex home made, the file
// rewritten and narrowed to the user.
Result<void> rewrite_env_file_in_home(Context& ctx, bool enabled, std::uint16_t port) {
  const auto paths = CXA_TRY(codexconfig::CodexPaths::resolve(ctx));
  CXA_TRY(system::make_directories(paths.codex_dir));
  const std::string text = CXA_TRY(read_env_file_text(paths.env_path));
  CXA_TRY(system::atomic_write(paths.env_path, rewrite_env_file(text, enabled, port)));
  return system::tighten_user_permissions(paths.env_path);
}

}  // namespace

CXA_JSON_ANSWER(EnvProxyWriteResult, ok, message, state)

Task<Result<void>> apply_user_proxy_env(const Context& ctx, bool enabled, std::uint16_t port) {
  return platform::apply_user_proxy_env(ctx.platform, ctx.home_dir ? ctx.home_dir() : std::nullopt,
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
  CXA_CO_TRY(std::move(rewritten));
  auto applied = co_await apply_user_proxy_env(ctx, enabled, port);
  CXA_CO_TRY(std::move(applied));

  EnvProxyWriteResult result;
  result.message =
      enabled ? "已永久设置环境代理端口 " + std::to_string(port) + "。新开的 Codex 会使用这个代理。"
              : std::string("已移除永久环境代理设置。");
  auto state = co_await on_pool(ctx.pool, [&] { return read_env_proxy_config(ctx); });
  result.state = CXA_CO_TRY(std::move(state));
  co_return result;
}

}  // namespace cxa::proxy
