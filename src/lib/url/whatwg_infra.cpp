/*
 * Converts between bytes, UTF-8 and UTF-32 code points for the URL parser. Decoding is a small
 * state machine that replaces malformed input with U+FFFD instead of failing, and the encoders
 * substitute U+FFFD too, so nothing here reports an error. Both encoders go through the same
 * scalar-value check, and the percent encoder escapes the UTF-8 bytes of a code point, not its
 * number.
 */
#include "url/whatwg_infra.hpp"

#include <cstdint>

#include "core/text.hpp"

namespace cxa::whatwg {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// UTF-8 encode: a surrogate becomes U+FFFD.
void append_scalar_utf8(std::string& out, char32_t c) {
  append_utf8(out, is_scalar_value(c) ? c : kReplacementCharacter);
}
void append_percent_encoded_byte(std::string& out, std::uint8_t byte) {
  constexpr std::string_view kUpperHex = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kUpperHex[byte >> 4]);
  out.push_back(kUpperHex[byte & 0x0F]);
}

}  // namespace

// The UTF-8 decoder of the Encoding standard, step for step.
std::u32string utf8_decode_without_bom(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_seen = 0;
  int bytes_needed = 0;
  // Range allowed for the next continuation byte. A few lead bytes narrow it for the byte right
  // after them; it then returns to 0x80..0xBF.
  std::uint8_t lower_boundary = 0x80;
  std::uint8_t upper_boundary = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        out.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // give a surrogate. F0 and F4 below likewise shut out overlong forms and values above
        // U+10FFFF.
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x07;
      } else {
        out.push_back(kReplacementCharacter);
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The byte ends the broken sequence and is then read again on its own.
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      out.push_back(kReplacementCharacter);
      // Cancels the loop's ++i. A lead byte came earlier, so i is at least 1, and bytes_needed is
      // now 0, so the byte cannot be stepped back twice: E2 82 41 gives U+FFFD, then "A".
      --i;
      continue;
    }
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      out.push_back(code_point);
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  // Input that stops inside a sequence yields one U+FFFD, however many of its bytes were read.
  if (bytes_needed != 0) out.push_back(kReplacementCharacter);
  return out;
}

std::string utf8_encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_scalar_utf8(out, c);
  return out;
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    // Both digits must exist, so "%4" at the end is copied as it stands. Decoding is a single
    // pass: "%2541" gives "%41", not "A".
    if (byte == '%' && i + 2 < bytes.size()) {
      const auto high = static_cast<unsigned char>(bytes[i + 1]);
      const auto low = static_cast<unsigned char>(bytes[i + 2]);
      if (is_ascii_hex_digit(high) && is_ascii_hex_digit(low)) {
        out.push_back(static_cast<char>((hex_digit_value(high) * 16) + hex_digit_value(low)));
        i += 2;
        continue;
      }
    }
    out.push_back(byte);
  }
  return out;
}

std::string utf8_percent_encode_c0_control(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) {
    // "%" lies inside the copied range, so existing escapes are not escaped again. U+00E9 becomes
    // "%C3%A9".
    if (!is_c0_control(c) && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    std::string encoded;
    append_scalar_utf8(encoded, c);
    for (const char byte : encoded) {
      append_percent_encoded_byte(out, static_cast<std::uint8_t>(byte));
    }
  }
  return out;
}

}  // namespace cxa::whatwg
