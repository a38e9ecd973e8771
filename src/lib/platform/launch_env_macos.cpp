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

Result<ProcessOutput> run_launchctl(const MacosLaunchEnv& env, std::vector<std::string> args) {
  ProcessSpec spec;
  spec.program = env.launchctl;
  spec.args = std::move(args);
  spec.timeout = env.timeout;
  return run_process(spec);
}

Result<void> sync_variables(const MacosLaunchEnv& env, const UserProxyEnv& request) {
  const std::string url = loopback_proxy_url(request.port);
  for (const std::string_view name : kProxyVariableNames) {
    std::vector<std::string> args = request.enabled
                                        ? std::vector<std::string>{"setenv", std::string(name), url}
                                        : std::vector<std::string>{"unsetenv", std::string(name)};
    const auto run = run_launchctl(env, std::move(args));
    if (!run) continue;  // launchctl could not be started: nothing to sync here
    if (!run->succeeded()) return fail(launch_env_sync_failed(name));
  }
  return {};
}

Result<void> load_launch_agent(const MacosLaunchEnv& env, const std::filesystem::path& plist) {
  const ProcessOutput load = CXA_TRY(run_launchctl(env, {"load", "-w", plist.string()}));
  if (!load.succeeded()) {
    return fail(AppError::user("proxy_env_failed", "环境代理已写入，但启动项没有加载成功。",
                               to_display_text(load.err)));
  }
  return {};
}

}  // namespace

std::filesystem::path launch_agent_path(const std::filesystem::path& home) {
  return home / "Library" / "LaunchAgents" / std::string(kLaunchAgentFileName);
}

Result<void> apply_macos_user_proxy_env(const MacosLaunchEnv& env, const UserProxyEnv& request) {
  CXA_TRY(sync_variables(env, request));
  if (!env.home) return fail(launch_env_home_missing());
  const std::filesystem::path plist = launch_agent_path(*env.home);
  ignore_error(run_launchctl(env, {"unload", "-w", plist.string()}),
               "whether there was anything to unload, or launchctl ran at all, changes nothing "
               "that follows");
  if (!request.enabled) return remove_login_item(plist);
  CXA_TRY(write_login_item(plist, launch_agent_plist(request.port)));
  return load_launch_agent(env, plist);
}

}  // namespace cxa::platform
