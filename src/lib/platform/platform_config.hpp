#pragma once

// The platform settings every command can read through the context, and the
// helpers that read them. platform/ alone turns them into choices (which
// tools, which folders, which forms of an operation).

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
};

// The path of a macOS tool: "sw_vers", "zsh", "launchctl" or "open".
std::filesystem::path macos_tool(const PlatformConfig& config, std::string_view name);

// The configuration for the system this binary runs on.
PlatformConfig native_platform();

}  // namespace cxa::platform
