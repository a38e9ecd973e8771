#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace cxa::platform {

// Which forms of the operating-system operations the backend uses.
enum class Flavor {
  macos,          // sw_vers, zsh, launchctl, open, ~/Library, /Applications
  linux_desktop,  // /etc/os-release, $SHELL, systemd user manager, xdg-open
};

struct PlatformConfig {
  Flavor flavor = Flavor::linux_desktop;
  // When set, the macOS tools are taken from this directory instead of their
  // system locations (the developer tool's --platform-bin, for fake tools).
  std::optional<std::filesystem::path> bin_dir;
  // Root under which the macOS application folder "/Applications" is looked
  // up; empty means the real root.
  std::filesystem::path applications_root;

  // The path of a macOS tool: "sw_vers", "zsh", "launchctl" or "open".
  [[nodiscard]] std::filesystem::path macos_tool(std::string_view name) const;
};

// The configuration for the system this binary runs on.
PlatformConfig native_platform();

}  // namespace cxa::platform
