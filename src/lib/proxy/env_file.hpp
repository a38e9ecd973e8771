#pragma once

// The proxy environment file (".env" in the Codex home): reading the six
// proxy variables out of its text and rewriting it. Plain text logic, no I/O.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::proxy {

inline constexpr std::string_view kEnvFileHeader = "# Codex network proxy";

// The lines of `text`, split at line feeds; a carriage return right before a
// line feed belongs to the line break. A final line feed ends the last line
// rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text);

// The value the file assigns to `name`: the first non-comment line whose part
// before its first "=" is `name` once trimmed; the part after, trimmed of white
// space, then of leading and trailing double quotes, then of apostrophes.
std::optional<std::string> find_assignment(std::string_view text, std::string_view name);

// The port named by a proxy value: the leading ASCII digits after its last
// ":" (the whole value without one), when they read as 1..65535.
std::optional<std::uint16_t> port_of_value(std::string_view value);

// The new file text: every line kept except the six "NAME=" assignments
// (after leading white space); when enabling, a blank separator line where
// needed, the header and the six assignments for `port`; one final line feed
// unless the result is empty.
std::string rewrite_env_file(std::string_view text, bool enabled, std::uint16_t port);

}  // namespace cxa::proxy
