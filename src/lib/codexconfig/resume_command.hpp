#pragma once

// The command that continues a session on its own line. Codex resumes a
// thread only under the provider it was started with, so a session of a line
// other than the configured one is continued with that provider (and its
// model) given on the command line:
//
//   codex resume <id> -c model_provider="deepseek" -c model="deepseek-v4-flash"
//
// (or, without the terminal, `codex exec -c … -c … resume <id> <prompt>`).
// A value Codex's -c would read as something other than a string, or that a
// shell would not pass through unchanged between double quotes, is written
// as a TOML string inside single quotes. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::codexconfig {

// The arguments that select the session's line: "-c",
// "model_provider=\"<provider>\"" and, with a model, "-c", "model=\"<model>\""
// (each value a TOML basic string), as a program passes them to Codex.
std::vector<std::string> resume_overrides(std::string_view provider,
                                          const std::optional<std::string>& model);

// The line a user pastes into a terminal (POSIX shells).
std::string resume_command(std::string_view id, std::string_view provider,
                           const std::optional<std::string>& model);

}  // namespace cxa::codexconfig
