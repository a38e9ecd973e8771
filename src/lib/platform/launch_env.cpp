/*
 * Picks the macOS or Linux procedure by the platform's flavor, fills in its tool path, folder and
 * pool, and hands its task back to the caller.
 */
#include "platform/launch_env.hpp"

#include "platform/launch_env_linux.hpp"
#include "platform/launch_env_macos.hpp"

namespace cxa::platform {

AppError launch_env_sync_failed(std::string_view variable) {
  return AppError::user("proxy_env_failed", "当前用户环境代理没有同步成功。", variable);
}

AppError launch_env_home_missing() {
  return AppError::user("home_dir_missing", "无法读取当前用户主目录。");
}

Task<Result<void>> apply_user_proxy_env(const PlatformConfig& platform,
                                        const std::optional<std::filesystem::path>& home,
                                        UserProxyEnv request, WorkerPool* pool) {
  if (platform.flavor == Flavor::macos) {
    return apply_macos_user_proxy_env(
        MacosLaunchEnv{.launchctl = macos_tool(platform, "launchctl"), .home = home, .pool = pool},
        request);
  }
  // Every flavor other than macos lands here. The folder may be none; the Linux procedure reports
  // that only after the session variables are synced.
  return apply_linux_user_proxy_env(
      LinuxLaunchEnv{.environment_d_dir = default_environment_d_dir(home), .pool = pool}, request);
}

}  // namespace cxa::platform
