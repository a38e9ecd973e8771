#include "core/redact.hpp"

#include <algorithm>

#include "core/settings.hpp"
#include "core/text.hpp"

namespace cxa {
namespace {

constexpr std::string_view kMask = "[已脱敏]";
constexpr std::size_t kLongWord = 18;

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

// A parameter or field name as an error message quotes it:
// 'max_output_tokens', "reasoning_effort": lower-case letters joined by
// underscores, inside punctuation. Keys mix cases and digits; names are what
// tells the user which setting a server refused.
bool is_parameter_name(std::string_view word) {
  const auto punctuation = [](char c) { return !is_key_char(c); };
  while (!word.empty() && punctuation(word.front())) word.remove_prefix(1);
  while (!word.empty() && punctuation(word.back())) word.remove_suffix(1);
  if (word.find('_') == std::string_view::npos || word.starts_with('_') || word.ends_with('_')) {
    return false;
  }
  return std::ranges::all_of(word, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

bool is_secret_like(std::string_view word, std::string_view prefix) {
  if (word.size() <= kLongWord || is_parameter_name(word)) return false;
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
