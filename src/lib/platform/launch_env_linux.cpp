#include "platform/launch_env_linux.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/launch_env_fs.hpp"
#include "platform/launch_env_text.hpp"
#include "platform/process.hpp"

namespace cxa::platform {
namespace {

Result<ProcessOutput> run_systemctl(const LinuxLaunchEnv& env, std::vector<std::string> args,
                                    std::chrono::milliseconds timeout) {
  ProcessSpec spec;
  spec.program = env.systemctl;
  spec.args = {"--user"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.timeout = timeout;
  return run_process(spec);
}

bool user_manager_answers(const LinuxLaunchEnv& env) {
  const auto probe = run_systemctl(env, {"show-environment"}, env.probe_timeout);
  return probe && probe->succeeded();
}

Result<void> sync_variables(const LinuxLaunchEnv& env, const UserProxyEnv& request) {
  const std::string url = loopback_proxy_url(request.port);
  for (const std::string_view name : kProxyVariableNames) {
    std::vector<std::string> args =
        request.enabled ? std::vector<std::string>{"set-environment", std::string(name) + "=" + url}
                        : std::vector<std::string>{"unset-environment", std::string(name)};
    const auto run = run_systemctl(env, std::move(args), env.timeout);
    if (!run) continue;  // systemctl could not be started: nothing to sync here
    if (!run->succeeded()) return fail(launch_env_sync_failed(name));
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> default_environment_d_dir(
    const std::optional<std::filesystem::path>& home) {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::filesystem::path(config) / "environment.d";
  }
  if (!home) return std::nullopt;
  return *home / ".config" / "environment.d";
}

Result<void> apply_linux_user_proxy_env(const LinuxLaunchEnv& env, const UserProxyEnv& request) {
  if (!user_manager_answers(env)) return {};
  CXA_TRY(sync_variables(env, request));
  if (!env.environment_d_dir) return fail(launch_env_home_missing());
  const std::filesystem::path conf = *env.environment_d_dir / std::string(kEnvironmentDFileName);
  if (!request.enabled) return remove_login_item(conf);
  return write_login_item(conf, environment_d_conf(request.port));
}

}  // namespace cxa::platform
