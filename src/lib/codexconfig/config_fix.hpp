#pragma once

// The mends the configuration check can offer. Pure text edits: only the
// values they set change, every other byte of the file is kept.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cxa::codexconfig {

// `text` (config.toml) with every `wire_api = "chat"` of a table under
// `model_providers` set to "responses", however the table is written (a
// header, dotted keys, an inline table). Text that is not TOML, or whose
// layout the scanner cannot follow, is a config_parse_error. The result is
// parsed again and must equal the old document with only those values
// changed. Without such a value the text comes back as it was.
Result<std::string> fix_wire_api_chat(std::string_view text);

}  // namespace cxa::codexconfig
