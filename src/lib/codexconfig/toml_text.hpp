#pragma once

// How the writer spells keys and string values in TOML.

#include <string>
#include <string_view>

namespace cxa::codexconfig {

// A basic (double-quoted) TOML string holding exactly `value`: quotes,
// backslashes and control characters escaped, other text (UTF-8) as is.
std::string toml_basic_string(std::string_view value);

// A key as written: bare when it can be, else a basic string.
std::string toml_key(std::string_view key);

}  // namespace cxa::codexconfig
