#pragma once

// The user's launch environment: the environment that programs the user
// starts from now on receive, plus a login item that sets it again at every
// login. Only the six proxy variables are ever touched here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/result.hpp"
#include "core/worker_pool.hpp"
#include "platform/launch_env_text.hpp"
#include "platform/platform_config.hpp"

namespace cxa::platform {

// The six proxy variables, in the order every place lists them.
inline constexpr std::array<std::string_view, 6> kProxyVariableNames = {
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"};

// What the launch environment should become: the six variables set to the
// loopback proxy URL for `port`, or all six removed (`port` then unused).
struct UserProxyEnv {
  bool enabled = false;
  std::uint16_t port = 0;
};

// The error for a variable whose set or remove step ended with a failure
// status; the detail is the variable's name.
AppError launch_env_sync_failed(std::string_view variable);
AppError launch_env_home_missing();

// Applies `request` with the forms of `platform.flavor`: on macOS launchctl
// and the LaunchAgent under `home`/Library/LaunchAgents; elsewhere the
// systemd user manager and an environment.d file, skipped when no user
// manager answers. Steps run in order and the first failure ends the call,
// leaving the earlier steps done. The programs are awaited on the calling
// coroutine's loop; the login item is written on `pool` (in place without).
Task<Result<void>> apply_user_proxy_env(const PlatformConfig& platform,
                                        const std::optional<std::filesystem::path>& home,
                                        UserProxyEnv request, WorkerPool* pool = nullptr);

}  // namespace cxa::platform
