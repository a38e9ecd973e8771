#pragma once

#include <string>

#include "core/result.hpp"
#include "platform/platform_config.hpp"

namespace cxa::platform {

// Hands a URL, file or folder to the desktop's default handler and reports
// whether that worked: "open TARGET" on macOS, "xdg-open TARGET" on Linux.
// The target is passed as one argument, never through a shell.
Result<void> open_with_system(const PlatformConfig& config, const std::string& target);

}  // namespace cxa::platform
