#pragma once

// The TOML parser (toml++) behind this subsystem: it decides whether a text is
// TOML and what values it holds. Edits never go through its printer.

#include <toml++/toml.h>

#include <string_view>

#include "core/result.hpp"

namespace cxa::codexconfig {

// The parsed document, or a ConfigParse error whose text is the parser's
// one-line description with the position it stopped at.
Result<toml::table> parse_toml(std::string_view text);

// Deep equality of two values (types, keys, elements), where NaN equals NaN.
bool same_toml_value(const toml::node& a, const toml::node& b);

}  // namespace cxa::codexconfig
