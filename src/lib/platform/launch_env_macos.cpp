/*
 * Sets or removes the proxy variables in the running session through launchctl, then brings the
 * LaunchAgent file in line for later logins. Control runs straight through: sync the variables,
 * unload the agent, then either delete its file or write and load it. Only the unload may fail
 * without consequence; a launchctl that cannot start is tolerated during the sync but not at the
 * load.
 */
#include "platform/launch_env_macos.hpp"

#include <string>
#include <vector>

#include "core/display_text.hpp"
#include "core/ignore_error.hpp"
#include "platform/launch_env_fs.hpp"
#include "platform/launch_env_text.hpp"
#include "platform/process.hpp"

namespace cxa::platform {
namespace {

Task<Result<ProcessOutput>> run_launchctl(const MacosLaunchEnv& env,
                                          std::vector<std::string> args) {
  ProcessSpec spec;
  spec.program = env.launchctl;
  spec.args = std::move(args);
  spec.timeout = env.timeout;
  return run_process(std::move(spec));
}

Task<Result<void>> sync_variables(const MacosLaunchEnv& env, const UserProxyEnv& request) {
  const std::string url = loopback_proxy_url(request.port);
  for (const std::string_view name : kProxyVariableNames) {
    // Name and value are separate arguments for setenv, unlike the joined form systemctl takes.
    std::vector<std::string> args = request.enabled
                                        ? std::vector<std::string>{"setenv", std::string(name), url}
                                        : std::vector<std::string>{"unsetenv", std::string(name)};
    const auto run = co_await run_launchctl(env, std::move(args));
    if (!run) continue;  // launchctl could not be started: nothing to sync here
    if (!run->succeeded()) co_return fail(launch_env_sync_failed(name));
  }
  co_return Result<void>{};
}

Task<Result<void>> load_launch_agent(const MacosLaunchEnv& env,
                                     const std::filesystem::path& plist) {
  // Built before the co_await: GCC 12 cannot keep an initializer list's
  // array alive across a suspension.
  std::vector<std::string> args{"load", "-w", plist.string()};
  auto run = co_await run_launchctl(env, std::move(args));
  // A launchctl that cannot start is an error here. When enabling without one, the loop over the
  // variables passes, the file is written, and the call fails only at this step.
  const ProcessOutput load = CXA_CO_TRY(std::move(run));
  if (!load.succeeded()) {
    // The written file stays in place after this failure.
    co_return fail(AppError::user("proxy_env_failed", "环境代理已写入，但启动项没有加载成功。",
                                  to_display_text(load.err)));
  }
  co_return Result<void>{};
}

}  // namespace

std::filesystem::path launch_agent_path(const std::filesystem::path& home) {
  return home / "Library" / "LaunchAgents" / std::string(kLaunchAgentFileName);
}

Task<Result<void>> apply_macos_user_proxy_env(MacosLaunchEnv env, UserProxyEnv request) {
  auto synced = co_await sync_variables(env, request);
  CXA_CO_TRY(std::move(synced));
  // Checked after the sync, so with no home known the session variables are already changed when
  // this error is returned.
  if (!env.home) co_return fail(launch_env_home_missing());
  const std::filesystem::path plist = launch_agent_path(*env.home);
  // Comes before the file is deleted or replaced because launchctl finds the job to unload through
  // this path. The -w marks the job disabled, and the -w of the later load clears that mark.
  std::vector<std::string> unload{"unload", "-w", plist.string()};
  ignore_error(co_await run_launchctl(env, std::move(unload)),
               "whether there was anything to unload, or launchctl ran at all, changes nothing "
               "that follows");
  if (!request.enabled) {
    co_return co_await on_pool(env.pool, [&] { return remove_login_item(plist); });
  }
  auto written = co_await on_pool(
      env.pool, [&] { return write_login_item(plist, launch_agent_plist(request.port)); });
  CXA_CO_TRY(std::move(written));
  co_return co_await load_launch_agent(env, plist);
}

}  // namespace cxa::platform
