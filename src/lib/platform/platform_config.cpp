/*
 * Maps macOS tool names to paths and picks the system flavor at compile time, not at run time.
 */
#include "platform/platform_config.hpp"

#include <string>

namespace cxa::platform {

std::filesystem::path macos_tool(const PlatformConfig& config, std::string_view name) {
  // A set bin_dir wins for each name, listed or not, and nothing here checks that the file exists.
  if (config.bin_dir) return *config.bin_dir / std::string(name);
  if (name == "sw_vers") return "/usr/bin/sw_vers";
  if (name == "zsh") return "/bin/zsh";
  if (name == "launchctl") return "/bin/launchctl";
  if (name == "open") return "/usr/bin/open";
  return std::filesystem::path("/usr/bin") / std::string(name);
}

PlatformConfig native_platform() {
  PlatformConfig config;
#if defined(__APPLE__)
  config.flavor = Flavor::macos;
#else
  config.flavor = Flavor::linux_desktop;
#endif
  return config;
}

}  // namespace cxa::platform
