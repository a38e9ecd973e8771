#include "core/redact.hpp"

#include <cstdint>

#include "core/settings.hpp"

namespace cxa {
namespace {

constexpr std::string_view kMask = "[已脱敏]";
constexpr std::size_t kLongWord = 18;

// Length in bytes of the UTF-8 white-space character at `pos`, or 0 when the
// character there is not white space. Covers the Unicode White_Space set.
std::size_t whitespace_length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
  };
  const std::uint8_t b0 = byte(pos);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;
  if (b0 == 0xE1 && byte(pos + 1) == 0x9A && byte(pos + 2) == 0x80) return 3;  // U+1680
  if (b0 == 0xE2) {
    const std::uint8_t b1 = byte(pos + 1);
    const std::uint8_t b2 = byte(pos + 2);
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
      return 3;  // U+2000..200A, U+2028, U+2029, U+202F
    }
    if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  }
  if (b0 == 0xE3 && byte(pos + 1) == 0x80 && byte(pos + 2) == 0x80) return 3;  // U+3000
  return 0;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_key_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }

// A key inside punctuation: 'sk-…', "sk-…", (sk-…), [sk-…], `sk-…`, key=sk-…
// as parsers and formats quote it. The prefix must start the word or follow a
// byte that is not a letter or digit, and the run of key characters from
// there must itself be longer than a long word.
bool holds_wrapped_key(std::string_view word, std::string_view prefix) {
  if (prefix.empty()) return false;
  for (std::size_t at = word.find(prefix); at != std::string_view::npos;
       at = word.find(prefix, at + 1)) {
    if (at > 0 && is_ascii_alnum(word[at - 1])) continue;
    std::size_t end = at + prefix.size();
    while (end < word.size() && is_key_char(word[end])) ++end;
    if (end - at > kLongWord) return true;
  }
  return false;
}

bool is_secret_like(std::string_view word, std::string_view prefix) {
  if (word.size() <= kLongWord) return false;
  return (!prefix.empty() && word.starts_with(prefix)) ||
         word.find("Bearer") != std::string_view::npos ||
         word.find("token") != std::string_view::npos ||
         word.find("key") != std::string_view::npos || holds_wrapped_key(word, prefix);
}

}  // namespace

std::string redact(std::string_view text) { return redact(text, kSecretKeyPrefix); }

std::string redact(std::string_view text, std::string_view secret_prefix) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size()) {
      const std::size_t ws = whitespace_length(text, pos);
      if (ws == 0) break;
      pos += ws;
    }
    if (pos >= text.size()) break;
    const std::size_t start = pos;
    while (pos < text.size() && whitespace_length(text, pos) == 0) ++pos;
    const std::string_view word = text.substr(start, pos - start);
    if (!out.empty()) out.push_back(' ');
    out.append(is_secret_like(word, secret_prefix) ? kMask : word);
  }
  return out;
}

}  // namespace cxa
