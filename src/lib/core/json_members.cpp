/*
 * Splits a JSON object's text into members by position. The string, literal and container skippers
 * each take the index where a value starts and return the index just past it, or kNone when it
 * cannot be delimited. json_object_members runs skip_container over the whole object first to fix
 * its end, then walks it again member by member, decoding keys but keeping values as views, so the
 * caller's text must outlive the members. json_string_value decodes a single value later, using
 * the full parser only when the text needs it.
 */
#include "core/json_members.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/display_text.hpp"
#include "core/json_parse.hpp"

namespace cxa {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::size_t kMaxDepth = 64;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

// `pos` at an opening quote: the position after the closing one. A quote
// counts as closing when an even number of backslashes precedes it.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  std::size_t from = pos + 1;
  while (true) {
    const std::size_t quote = text.find('"', from);
    if (quote == kNone) return kNone;
    // The count stops short of the opening quote. In "a\\" the two backslashes pair up and the
    // quote closes; in "a\"b" the single one escapes the quote, so the search resumes behind it.
    std::size_t backslashes = 0;
    while (quote - backslashes > pos + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

bool ends_literal(char c) { return is_space(c) || c == ',' || c == '}' || c == ']'; }

// A number or true/false/null from `pos`: the position after it.
std::size_t skip_literal(std::string_view text, std::size_t pos) {
  const char first = text[pos];
  if (!(first == '-' || (first >= '0' && first <= '9') || first == 't' || first == 'f' ||
        first == 'n')) {
    return kNone;
  }
  std::size_t end = pos;
  while (end < text.size() && !ends_literal(text[end])) ++end;
  const std::string_view word = text.substr(pos, end - pos);
  // Digits and '-' sort below 'a', so only the three words are compared in full; a number such as
  // 1.2.3 passes here as written.
  if (first >= 'a' && word != "true" && word != "false" && word != "null") return kNone;
  return end;
}

// An object or array from `pos`: the position after its closing bracket,
// brackets paired, strings skipped whole.
std::size_t skip_container(std::string_view text, std::size_t pos) {
  std::array<char, kMaxDepth> closers{};
  std::size_t depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      // Brackets inside a string must not touch the depth, and pos already stands past the closing
      // quote, hence no further step.
      pos = skip_string(text, pos);
      if (pos == kNone) return kNone;
      continue;
    }
    if (c == '{' || c == '[') {
      if (depth == kMaxDepth) return kNone;
      // A stack of the closers still owed: after {[ it holds } and ], so a } arriving next is a
      // mismatch and is refused.
      closers[depth++] = c == '{' ? '}' : ']';
    } else if (c == '}' || c == ']') {
      if (depth == 0 || closers[depth - 1] != c) return kNone;
      if (--depth == 0) return pos + 1;
    }
    ++pos;
  }
  return kNone;
}

std::size_t skip_value(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return kNone;
  switch (text[pos]) {
    case '"':
      return skip_string(text, pos);
    case '{':
    case '[':
      return skip_container(text, pos);
    default:
      return skip_literal(text, pos);
  }
}

}  // namespace

std::optional<std::vector<JsonMember>> json_object_members(std::string_view text) {
  std::size_t pos = skip_spaces(text, 0);
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  // The whole object first, so that nesting and brackets are checked once.
  const std::size_t end = skip_container(text, pos);
  // Only white space may follow the object; {} {} is refused.
  if (end == kNone || skip_spaces(text, end) != text.size()) return std::nullopt;
  std::vector<JsonMember> members;
  pos = skip_spaces(text, pos + 1);
  if (pos < end && text[pos] == '}') return members;
  while (true) {
    // Also refuses a trailing comma: in {"a":1,} the text after the comma is '}', not a quote.
    if (pos >= end || text[pos] != '"') return std::nullopt;
    const std::size_t key_end = skip_string(text, pos);
    if (key_end == kNone) return std::nullopt;
    std::optional<std::string> key = json_string_value(text.substr(pos, key_end - pos));
    if (!key) return std::nullopt;
    pos = skip_spaces(text, key_end);
    if (pos >= end || text[pos] != ':') return std::nullopt;
    pos = skip_spaces(text, pos + 1);
    const std::size_t value_end = skip_value(text, pos);
    if (value_end == kNone || value_end > end) return std::nullopt;
    members.push_back({.key = std::move(*key), .value = text.substr(pos, value_end - pos)});
    pos = skip_spaces(text, value_end);
    if (pos >= end) return std::nullopt;
    // This brace must be the one skip_container stopped at: in {"a":1} it is at index 6 and end is
    // 7.
    if (text[pos] == '}') return pos + 1 == end ? std::optional(std::move(members)) : std::nullopt;
    if (text[pos] != ',') return std::nullopt;
    pos = skip_spaces(text, pos + 1);
  }
}

std::optional<std::string_view> json_member(const std::vector<JsonMember>& members,
                                            std::string_view key) {
  const auto found = std::ranges::find(members, key, &JsonMember::key);
  if (found == members.end()) return std::nullopt;
  return found->value;
}

std::optional<std::string> json_string_value(std::string_view value) {
  // A lone quote is both front and back, so the length is checked before two characters are cut
  // off.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  const std::string_view inner = value.substr(1, value.size() - 2);
  // Valid UTF-8 without escapes or control characters is the string as
  // written: the reader would accept it unchanged.
  const bool plain =
      std::ranges::none_of(
          inner,
          [](char c) { return c == '\\' || c == '"' || static_cast<unsigned char>(c) < 0x20; }) &&
      is_valid_utf8(inner);
  if (plain) return std::string(inner);
  // Escapes are decoded here, and text the shortcut turned down, such as a bare quote inside or
  // broken UTF-8, gets the parser's verdict.
  const auto parsed = parse_json(value);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

}  // namespace cxa
