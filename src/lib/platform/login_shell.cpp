/*
 * Chooses a login shell and runs one command string through it; SHELL is read at the time of the
 * call and passed to the choosing function as a plain parameter.
 */
#include "platform/login_shell.hpp"

#include <cstdlib>

namespace cxa::platform {

std::filesystem::path login_shell_program(const PlatformConfig& platform,
                                          const char* shell_variable) {
  if (platform.flavor == Flavor::macos) return macos_tool(platform, "zsh");
  // An empty SHELL counts as unset. A set value is used as it stands, with no look at whether that
  // program exists.
  if (shell_variable != nullptr && *shell_variable != '\0') return shell_variable;
  return "/bin/sh";
}

Task<Result<ProcessOutput>> run_login_shell(const PlatformConfig& platform, std::string command,
                                            std::chrono::milliseconds timeout) {
  return run_process(ProcessSpec{.program = login_shell_program(platform, std::getenv("SHELL")),
                                 .args = {"-lc", std::move(command)},
                                 .timeout = timeout});
}

}  // namespace cxa::platform
