#pragma once

#include <string>
#include <string_view>

// Code point classes and encodings that the WHATWG URL parser is written in
// terms of (the Infra and Encoding standards), over UTF-32 code point strings.
namespace cxa::whatwg {

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= U'A' && c <= U'Z'; }
constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= U'a' && c <= U'z'; }
constexpr bool is_ascii_alpha(char32_t c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr bool is_ascii_tab_or_newline(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r';
}
constexpr bool is_c0_control(char32_t c) { return c <= 0x1F; }
constexpr bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == U' '; }

constexpr char32_t ascii_lowercase(char32_t c) {
  return is_ascii_upper_alpha(c) ? c + (U'a' - U'A') : c;
}

// The value of an ASCII hex digit (callers check is_ascii_hex_digit first).
constexpr unsigned hex_digit_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - U'0');
  return static_cast<unsigned>(ascii_lowercase(c) - U'a') + 10;
}

// Code points that may never appear in a host.
constexpr bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case U'\t':
    case U'\n':
    case U'\r':
    case U' ':
    case U'#':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'@':
    case U'[':
    case U'\\':
    case U']':
    case U'^':
    case U'|':
      return true;
    default:
      return false;
  }
}

// Code points that may never appear in a domain (after IDNA processing).
constexpr bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || is_c0_control(c) || c == U'%' || c == 0x7F;
}

// The Encoding standard's UTF-8 decode without BOM: each maximal invalid
// sequence becomes one U+FFFD; a leading byte order mark is kept.
std::u32string utf8_decode_without_bom(std::string_view bytes);

// UTF-8 encode of a code point string. Code points that are not scalar values
// (surrogates, beyond U+10FFFF) are encoded as U+FFFD.
std::string utf8_encode(std::u32string_view code_points);

// Percent-decode of a byte sequence: "%" followed by two hex digits becomes
// that byte; everything else is copied.
std::string percent_decode(std::string_view bytes);

// UTF-8 percent-encode with the C0 control percent-encode set (C0 controls and
// every code point above U+007E).
std::string utf8_percent_encode_c0_control(std::u32string_view code_points);

}  // namespace cxa::whatwg
