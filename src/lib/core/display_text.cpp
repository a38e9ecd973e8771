#include "core/display_text.hpp"

#include <cstdint>

namespace cxa {
namespace {

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there do
// not start one. On failure `consumed` holds the length of the maximal
// invalid prefix (at least 1), as the WHATWG/Unicode replacement rule wants.
std::size_t valid_sequence(std::string_view s, std::size_t pos, std::size_t& consumed) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = at(pos);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size()) return 0;
    const std::uint8_t b = at(pos + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  std::size_t consumed = 0;
  while (pos < bytes.size()) {
    const std::size_t n = valid_sequence(bytes, pos, consumed);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string to_display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  std::size_t consumed = 0;
  while (pos < bytes.size()) {
    const std::size_t n = valid_sequence(bytes, pos, consumed);
    if (n > 0) {
      out.append(bytes.substr(pos, n));
      pos += n;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += consumed;
    }
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) {
  return to_display_text(path.native());
}

}  // namespace cxa
