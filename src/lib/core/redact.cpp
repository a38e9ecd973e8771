#include "core/redact.hpp"

#include "core/settings.hpp"
#include "core/text.hpp"

namespace cxa {
namespace {

constexpr std::string_view kMask = "[已脱敏]";
constexpr std::size_t kLongWord = 18;

bool is_secret_like(std::string_view word, std::string_view prefix) {
  if (word.size() <= kLongWord) return false;
  return (!prefix.empty() && word.starts_with(prefix)) ||
         word.find("Bearer") != std::string_view::npos ||
         word.find("token") != std::string_view::npos || word.find("key") != std::string_view::npos;
}

}  // namespace

std::string redact(std::string_view text) { return redact(text, kSecretKeyPrefix); }

std::string redact(std::string_view text, std::string_view secret_prefix) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size()) {
      const std::size_t ws = unicode_space_length(text, pos);
      if (ws == 0) break;
      pos += ws;
    }
    if (pos >= text.size()) break;
    const std::size_t start = pos;
    while (pos < text.size() && unicode_space_length(text, pos) == 0) ++pos;
    const std::string_view word = text.substr(start, pos - start);
    if (!out.empty()) out.push_back(' ');
    out.append(is_secret_like(word, secret_prefix) ? kMask : word);
  }
  return out;
}

}  // namespace cxa
