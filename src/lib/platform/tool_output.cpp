#include "platform/tool_output.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/display_text.hpp"

namespace cxa::platform {
namespace {

// The code points with the Unicode White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_white_space(char32_t c) { return std::ranges::find(kWhiteSpace, c) != kWhiteSpace.end(); }

std::uint8_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

// Decodes the sequence starting at `pos` of valid UTF-8 text; sets `length`.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const std::uint8_t b0 = byte_at(text, pos);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  if (b0 >= 0xF0) {
    length = 4;
  } else if (b0 >= 0xE0) {
    length = 3;
  } else {
    length = 2;
  }
  char32_t c = b0 & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte_at(text, pos + i) & 0x3F);
  return c;
}

// Start of the sequence that ends just before `end`.
std::size_t sequence_start_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (byte_at(text, start) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = sequence_start_before(text, end);
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> trimmed_output(const Result<ProcessOutput>& run) {
  if (!run || run->timed_out || !is_valid_utf8(run->out)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(run->out);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> first_output_line(const Result<ProcessOutput>& run) {
  if (!run || !run->succeeded() || !is_valid_utf8(run->out)) return std::nullopt;
  std::string_view line = run->out;
  if (const auto feed = line.find('\n'); feed != std::string_view::npos) {
    line = line.substr(0, feed);
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = trim_white_space(line);
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

}  // namespace cxa::platform
