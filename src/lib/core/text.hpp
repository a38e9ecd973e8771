#pragma once

// Text helpers every layer shares: the Unicode White_Space set on UTF-8
// bytes, UTF-8 encoding of a code point, ASCII lower case.

#include <cstddef>
#include <string>
#include <string_view>

namespace cxa {

// The length in bytes of the white-space character (the Unicode White_Space
// property: spaces, tabs, line breaks, NEL, no-break and ideographic
// spaces...) that starts at `pos`, or 0 when the bytes there are not one.
std::size_t unicode_space_length(std::string_view text, std::size_t pos);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode_space(std::string_view text);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t code_point);

// 'A'..'Z' lowered; every other byte as it is, whatever the locale.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string ascii_lower(std::string_view text);

// `text` cut to at most `characters` characters (whole UTF-8 sequences:
// a byte that does not continue a sequence starts a character).
std::string cut_to_characters(std::string_view text, std::size_t characters);

}  // namespace cxa
