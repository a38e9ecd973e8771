#pragma once

// The Linux form of the user's launch environment: the systemd user manager's
// environment for the running session and an environment.d file that the
// manager reads at every later login. Nothing happens without a user manager.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/async.hpp"
#include "core/result.hpp"
#include "core/worker_pool.hpp"
#include "platform/launch_env.hpp"

namespace cxa::platform {

struct LinuxLaunchEnv {
  // A path, or a bare name looked up in PATH.
  std::filesystem::path systemctl = "systemctl";
  // Where the environment.d file goes ($XDG_CONFIG_HOME/environment.d);
  // none when neither that nor a home directory is known.
  std::optional<std::filesystem::path> environment_d_dir;
  // How long the user manager may take to answer before it counts as absent.
  std::chrono::milliseconds probe_timeout = std::chrono::seconds(3);
  // A set or unset run that outlasts this counts as failed.
  std::chrono::milliseconds timeout = std::chrono::minutes(2);
  // Where the environment.d file is written or deleted; in place without.
  WorkerPool* pool = nullptr;
};

// $XDG_CONFIG_HOME/environment.d when that variable holds an absolute path,
// else `home`/.config/environment.d; none without either.
std::optional<std::filesystem::path> default_environment_d_dir(
    const std::optional<std::filesystem::path>& home);

// When `systemctl --user show-environment` answers in time:
// 1. set-environment (or unset-environment) each variable in order: a run
//    that cannot start is skipped, a failure status stops with the name;
// 2. removing: delete the environment.d file when there is one;
//    enabling: write it atomically.
// Otherwise nothing is done and the call succeeds. systemctl is awaited on
// the calling coroutine's loop.
Task<Result<void>> apply_linux_user_proxy_env(LinuxLaunchEnv env, UserProxyEnv request);

}  // namespace cxa::platform
