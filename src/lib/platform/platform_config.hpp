#pragma once

#include <filesystem>
#include <string_view>

#include "core/platform_config.hpp"

namespace cxa::platform {

// The path of a macOS tool: "sw_vers", "zsh", "launchctl" or "open".
std::filesystem::path macos_tool(const PlatformConfig& config, std::string_view name);

// The configuration for the system this binary runs on.
PlatformConfig native_platform();

}  // namespace cxa::platform
