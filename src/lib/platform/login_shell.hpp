#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "platform/platform_config.hpp"
#include "platform/process.hpp"

namespace cxa::platform {

// The user's login shell: "zsh" on macOS (taken from bin_dir when set);
// elsewhere `shell_variable` (the value of $SHELL) when it is set and not
// empty, else "/bin/sh".
std::filesystem::path login_shell_program(const PlatformConfig& platform,
                                          const char* shell_variable);

// Runs `command` in the user's login shell ("<shell> -lc <command>"), so that
// the user's profile sets the search path. Closed standard input, captured
// output, killed with its process group once `timeout` has passed.
Task<Result<ProcessOutput>> run_login_shell(const PlatformConfig& platform, std::string command,
                                            std::chrono::milliseconds timeout);

}  // namespace cxa::platform
