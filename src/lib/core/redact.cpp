#include "core/redact.hpp"

#include <algorithm>

#include "core/settings.hpp"
#include "core/text.hpp"

namespace cxa {
namespace {

constexpr std::size_t kLongWord = 18;
// Letters and digits in a row that make a key's body, for a prefix glued to
// letters in front: a key body is random, words joined by hyphens are not.
constexpr std::size_t kKeyBody = 16;

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_key_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }

std::size_t longest_alnum_run(std::string_view text) {
  std::size_t longest = 0;
  std::size_t current = 0;
  for (const char c : text) {
    current = is_ascii_alnum(c) ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  return longest;
}

// A key inside the word: 'sk-…', "sk-…", (sk-…), [sk-…], `sk-…`, key=sk-…
// as parsers and formats quote it, where the run of key characters from the
// prefix on is longer than a long word; or a prefix glued to letters in
// front ("sksk-…", as a parser's buffer may print a key), where the run's
// body must look like a key.
bool holds_key(std::string_view word, std::string_view prefix) {
  if (prefix.empty()) return false;
  for (std::size_t at = word.find(prefix); at != std::string_view::npos;
       at = word.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < word.size() && is_key_char(word[end])) ++end;
    if (at > 0 && is_ascii_alnum(word[at - 1])) {
      const std::string_view body = word.substr(at + prefix.size(), end - at - prefix.size());
      if (longest_alnum_run(body) >= kKeyBody) return true;
    } else if (end - at > kLongWord) {
      return true;
    }
  }
  return false;
}

bool names_a_secret(std::string_view part) {
  return part.find("Bearer") != std::string_view::npos ||
         part.find("token") != std::string_view::npos || part.find("key") != std::string_view::npos;
}

// Where the path of the first web address in the word starts and ends
// (before its query or fragment, and before punctuation that closes the
// word); an empty span when there is none.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

Span url_path(std::string_view word) {
  std::size_t scheme_end = std::string_view::npos;
  for (const std::string_view scheme :
       {std::string_view("https://"), std::string_view("http://")}) {
    const std::size_t at = word.find(scheme);
    if (at != std::string_view::npos && (at == 0 || !is_ascii_alnum(word[at - 1]))) {
      scheme_end = at + scheme.size();
      break;
    }
  }
  if (scheme_end == std::string_view::npos) return {};
  const std::size_t begin = word.find_first_of("/?#", scheme_end);
  if (begin == std::string_view::npos || word[begin] != '/') return {};
  std::size_t end = word.find_first_of("?#", begin);
  if (end == std::string_view::npos) end = word.size();
  while (end > begin &&
         std::string_view(":,.;)]}>\"'`").find(word[end - 1]) != std::string_view::npos) {
    --end;
  }
  return {.begin = begin, .end = end};
}

// A path segment that is nothing but one of the words: the name of a route
// ("/api/usage/token"), not a value.
bool is_route_word(std::string_view segment) {
  return segment == "token" || segment == "key" || segment == "Bearer";
}

bool path_names_a_secret(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (!is_route_word(segment) && names_a_secret(segment)) return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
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
  if ((!prefix.empty() && word.starts_with(prefix)) || holds_key(word, prefix)) return true;
  const Span path = url_path(word);
  if (path.begin == path.end) return names_a_secret(word);
  return names_a_secret(word.substr(0, path.begin)) || names_a_secret(word.substr(path.end)) ||
         path_names_a_secret(word.substr(path.begin, path.end - path.begin));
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
    out.append(is_secret_like(word, secret_prefix) ? kRedactionMask : word);
  }
  return out;
}

}  // namespace cxa
