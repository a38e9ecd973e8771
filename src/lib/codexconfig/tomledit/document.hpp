#pragma once

// The TOML parser (toml++) behind the editor and its callers: it decides
// whether a text is TOML and what values it holds. Edits never go through its
// printer.
//
// Part of tomledit/, which includes only core/ and itself.

#include <toml++/toml.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cxa::codexconfig::tomledit {

// Why and where the parser stopped: its reason (toml_reason of its
// description) and the 1-based line and column (0 when it names no position).
struct TomlSyntaxError {
  std::string description;
  std::size_t line = 0;
  std::size_t column = 0;
};

// The parser's description without the document's own text: it quotes keys,
// values and headers between apostrophes, and a key may be a secret. A quoted
// single character (what it expected or saw) stays; any longer quote becomes
// '[已脱敏]'.
std::string toml_reason(std::string_view description);

std::expected<toml::table, TomlSyntaxError> parse_toml_located(std::string_view text);

// The parsed document, or a ConfigParse error whose text is the parser's
// reason with the position it stopped at.
Result<toml::table> parse_toml(std::string_view text);

// The top-level value of `key` when it is a string.
std::optional<std::string> top_level_string(const toml::table& doc, std::string_view key);

// Deep equality of two values (types, keys, elements), where NaN equals NaN.
bool same_toml_value(const toml::node& a, const toml::node& b);

}  // namespace cxa::codexconfig::tomledit
