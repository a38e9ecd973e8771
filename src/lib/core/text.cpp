/*
 * Works on UTF-8 text byte by byte, without decoding it or consulting a locale. One matcher
 * recognises white space from its lead byte; trimming uses it directly at the front and through a
 * backward probe at the end.
 */
#include "core/text.hpp"

#include <cstdint>

namespace cxa {
namespace {

// Reads past the end give 0, which matches no white-space byte, so a sequence cut off at the end
// of the text is simply not a space.
std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
}

// Length of the white-space character ending at `end` (exclusive), or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
  // Tries starts 1 to 3 bytes back. The match must be exactly as long as the step: for E3 80 80
  // the first two tries land on 80 and give 0, the third gives 3.
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    if (unicode_space_length(text, end - length) == length) return length;
  }
  return 0;
}

}  // namespace

std::size_t unicode_space_length(std::string_view text, std::size_t pos) {
  const std::uint8_t b0 = byte_at(text, pos);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  const std::uint8_t b1 = byte_at(text, pos + 1);
  const std::uint8_t b2 = byte_at(text, pos + 2);
  if (b0 == 0xC2 && (b1 == 0x85 || b1 == 0xA0)) return 2;  // U+0085, U+00A0
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;    // U+1680
  if (b0 == 0xE2 && b1 == 0x80 &&
      ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

// The result is a view into `text`, whose buffer must outlive it. Text of white space alone gives
// an empty view.
std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = unicode_space_length(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  // A `char` argument picks the overload in the header, so this does not recurse.
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

std::string cut_to_characters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only bytes that start a character are counted. "é!" cut to 1 counts C3, skips A9 and stops
    // at "!", keeping both bytes of "é".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++seen > characters) {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
}

}  // namespace cxa
