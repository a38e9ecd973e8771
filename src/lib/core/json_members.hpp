#pragma once

// The members of a JSON object, found by a scan that delimits each value
// without decoding it. A rollout file's first line carries the session's
// instructions (tens of kilobytes of escaped text) ahead of the few short
// fields a count needs; skipping a string is a search for its closing quote,
// so the scan reads such a line at memory speed where a full parse would
// decode every character.
//
// The scan is tolerant where it skips: a skipped value is delimited (strings
// closed, brackets paired, literals and numbers from their first character)
// but not validated. Values the caller reads go through json_string_value,
// which decodes them strictly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cxa {

struct JsonMember {
  std::string key;         // decoded
  std::string_view value;  // the value's text, as written (a string keeps its quotes)
};

// The members of the object `text` holds (white space around it allowed),
// in the order written; none when `text` is not one object as far as the
// scan can tell, or nests deeper than 64 levels.
std::optional<std::vector<JsonMember>> json_object_members(std::string_view text);

// The value of the first member named `key`, as written; none without one.
std::optional<std::string_view> json_member(const std::vector<JsonMember>& members,
                                            std::string_view key);

// The string a value's text holds, decoded; none when it is not a JSON
// string.
std::optional<std::string> json_string_value(std::string_view value);

}  // namespace cxa
