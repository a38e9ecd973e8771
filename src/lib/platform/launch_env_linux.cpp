/*
 * Applies the proxy variables to the running systemd user session, then to an environment.d file
 * for later logins. A probe gates everything else: without an answer nothing is changed and the
 * call succeeds. The variables are synced one systemctl run at a time, and the file is touched
 * only when that loop ends without a failure status.
 */
#include "platform/launch_env_linux.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/launch_env_fs.hpp"
#include "platform/launch_env_text.hpp"
#include "platform/process.hpp"

namespace cxa::platform {
namespace {

Task<Result<ProcessOutput>> run_systemctl(const LinuxLaunchEnv& env, std::vector<std::string> args,
                                          std::chrono::milliseconds timeout) {
  ProcessSpec spec;
  spec.program = env.systemctl;
  spec.args = {"--user"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.timeout = timeout;
  return run_process(std::move(spec));
}

Task<bool> user_manager_answers(const LinuxLaunchEnv& env) {
  // Built before the co_await: GCC 12 cannot keep an initializer list's
  // array alive across a suspension.
  std::vector<std::string> args{"show-environment"};
  const auto probe = co_await run_systemctl(env, std::move(args), env.probe_timeout);
  // A systemctl that could not be started and one that ran without success both count as no user
  // manager.
  co_return probe && probe->succeeded();
}

Task<Result<void>> sync_variables(const LinuxLaunchEnv& env, const UserProxyEnv& request) {
  const std::string url = loopback_proxy_url(request.port);
  for (const std::string_view name : kProxyVariableNames) {
    std::vector<std::string> args =
        request.enabled ? std::vector<std::string>{"set-environment", std::string(name) + "=" + url}
                        : std::vector<std::string>{"unset-environment", std::string(name)};
    const auto run = co_await run_systemctl(env, std::move(args), env.timeout);
    if (!run) continue;  // systemctl could not be started: nothing to sync here
    // Nothing is rolled back: a failure at ALL_PROXY, the third name, leaves HTTP_PROXY and
    // HTTPS_PROXY changed and the file untouched.
    if (!run->succeeded()) co_return fail(launch_env_sync_failed(name));
  }
  co_return Result<void>{};
}

}  // namespace

std::optional<std::filesystem::path> default_environment_d_dir(
    const std::optional<std::filesystem::path>& home) {
  // An empty or relative value fails the slash test and falls through to the home directory.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::filesystem::path(config) / "environment.d";
  }
  if (!home) return std::nullopt;
  return *home / ".config" / "environment.d";
}

Task<Result<void>> apply_linux_user_proxy_env(LinuxLaunchEnv env, UserProxyEnv request) {
  if (!co_await user_manager_answers(env)) co_return Result<void>{};
  auto synced = co_await sync_variables(env, request);
  CXA_CO_TRY(std::move(synced));
  if (!env.environment_d_dir) co_return fail(launch_env_home_missing());
  const std::filesystem::path conf = *env.environment_d_dir / std::string(kEnvironmentDFileName);
  // Capturing by reference works because conf and request live in this coroutine's frame while the
  // co_await is pending.
  co_return co_await on_pool(env.pool, [&] {
    return request.enabled ? write_login_item(conf, environment_d_conf(request.port))
                           : remove_login_item(conf);
  });
}

}  // namespace cxa::platform
