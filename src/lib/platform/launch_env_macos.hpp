#pragma once

// The macOS form of the user's launch environment: launchctl setenv/unsetenv
// for the running session and a LaunchAgent for every later login.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/async.hpp"
#include "core/result.hpp"
#include "core/worker_pool.hpp"
#include "platform/launch_env.hpp"

namespace cxa::platform {

struct MacosLaunchEnv {
  std::filesystem::path launchctl = "/bin/launchctl";
  // The user's home; the LaunchAgent lies in Library/LaunchAgents under it.
  std::optional<std::filesystem::path> home;
  // A launchctl run that outlasts this counts as failed.
  std::chrono::milliseconds timeout = std::chrono::minutes(2);
  // Where the LaunchAgent file is written or deleted; in place without.
  WorkerPool* pool = nullptr;
};

// `home`/Library/LaunchAgents/bond.brelk.codex-proxy-env.plist
std::filesystem::path launch_agent_path(const std::filesystem::path& home);

// 1. setenv (or unsetenv) each variable in order: a run that cannot start is
//    skipped, a failure status stops with the variable's name as detail;
// 2. unload the LaunchAgent, whatever comes of it;
// 3. removing: delete the LaunchAgent file when there is one;
//    enabling: write it atomically and load it, load's stderr as the detail.
// launchctl is awaited on the calling coroutine's loop.
Task<Result<void>> apply_macos_user_proxy_env(MacosLaunchEnv env, UserProxyEnv request);

}  // namespace cxa::platform
