#pragma once

#include <string>

#include "core/async.hpp"
#include "core/result.hpp"
#include "platform/platform_config.hpp"

namespace cxa::platform {

// Hands a URL, file or folder to the desktop's default handler and reports
// whether that worked: "open TARGET" on macOS, "xdg-open TARGET" on Linux.
// The target is passed as one argument, never through a shell. Waits on the
// calling coroutine's loop for the opener to exit, not for what it started.
Task<Result<void>> open_with_system(const PlatformConfig& config, std::string target);

}  // namespace cxa::platform
