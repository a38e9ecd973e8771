#pragma once

// How keys and string values are spelled in TOML text.
//
// Part of tomledit/, which includes only core/ and itself.

#include <string>
#include <string_view>
#include <vector>

namespace cxa::codexconfig::tomledit {

// A key path, each part decoded ("a"."b c" is {"a", "b c"}).
using KeyPath = std::vector<std::string>;

// Whether `c` may appear in a bare (unquoted) key.
bool is_bare_key_char(char c);

// Whether `key` can be written without quotes.
bool is_bare_key(std::string_view key);

// A basic (double-quoted) TOML string holding exactly `value`: quotes,
// backslashes and control characters escaped, other text (UTF-8) as is.
std::string toml_basic_string(std::string_view value);

// A key as written: bare when it can be, else a basic string.
std::string toml_key(std::string_view key);

// A key path as written: each part as toml_key spells it, joined by dots.
std::string dotted_key(const KeyPath& path);

}  // namespace cxa::codexconfig::tomledit
