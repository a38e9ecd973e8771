#include "codexconfig/secret_mask.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "codexconfig/toml_text.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr std::string_view kBearerKey = "experimental_bearer_token";
constexpr std::size_t kShortestMasked = 8;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// Where the value assigned at `key_end` (just after the key's name) lies:
// [begin, end) of its text between quotes, or of the unquoted word.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<Span> assigned_value(std::string_view text, std::size_t key_end) {
  std::size_t pos = key_end;
  const auto skip_blanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  };
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) ++pos;  // a quoted key
  skip_blanks();
  if (pos >= text.size() || text[pos] != '=') return std::nullopt;
  ++pos;
  skip_blanks();
  if (pos >= text.size()) return std::nullopt;
  const char quote = text[pos];
  if (quote == '"' || quote == '\'') {
    const std::size_t begin = ++pos;
    while (pos < text.size() && text[pos] != quote && text[pos] != '\n') {
      pos += quote == '"' && text[pos] == '\\' ? 2 : 1;
    }
    return Span{.begin = begin, .end = std::min(pos, text.size())};
  }
  const std::size_t begin = pos;
  while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\r' &&
         text[pos] != '\n' && text[pos] != ',' && text[pos] != '}' && text[pos] != '#') {
    ++pos;
  }
  return Span{.begin = begin, .end = pos};
}

std::vector<Span> bearer_values(std::string_view text) {
  std::vector<Span> spans;
  for (std::size_t at = text.find(kBearerKey); at != std::string_view::npos;
       at = text.find(kBearerKey, at + kBearerKey.size())) {
    if (const auto span = assigned_value(text, at + kBearerKey.size());
        span && span->end > span->begin) {
      spans.push_back(*span);
    }
  }
  return spans;
}

// The text with each needle replaced by its mask, longest needles first.
std::string replace_all(std::string_view text,
                        std::vector<std::pair<std::string, std::string>> needles) {
  std::ranges::sort(needles,
                    [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto match = std::ranges::find_if(
        needles, [&](const auto& needle) { return text.substr(pos).starts_with(needle.first); });
    if (match != needles.end()) {
      out += match->second;
      pos += match->first.size();
    } else {
      out.push_back(text[pos++]);
    }
  }
  return out;
}

}  // namespace

std::string masked_secret(std::string_view secret) {
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < secret.size(); ++i) {
    if (!is_continuation_byte(secret[i])) starts.push_back(i);
  }
  if (starts.size() < kShortestMasked) return std::string(kEllipsis);
  return std::string(secret.substr(0, starts[3])) + std::string(kEllipsis) +
         std::string(secret.substr(starts[starts.size() - 4]));
}

std::vector<std::string> bearer_tokens_in(std::string_view text) {
  std::vector<std::string> tokens;
  for (const Span& span : bearer_values(text)) {
    tokens.emplace_back(text.substr(span.begin, span.end - span.begin));
  }
  return tokens;
}

std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::pair<std::string, std::string>> needles;
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestMasked) continue;
    std::string mask = masked_secret(secret);
    const std::string quoted = toml_basic_string(secret);
    std::string escaped = quoted.substr(1, quoted.size() - 2);
    if (escaped != secret) needles.emplace_back(std::move(escaped), mask);
    needles.emplace_back(secret, std::move(mask));
  }
  const std::string masked =
      needles.empty() ? std::string(text) : replace_all(text, std::move(needles));

  // Assigned tokens too short to search for, or not passed in: by position.
  std::string out;
  std::size_t copied = 0;
  for (const Span& span : bearer_values(masked)) {
    out.append(masked, copied, span.begin - copied);
    out += masked_secret(std::string_view(masked).substr(span.begin, span.end - span.begin));
    copied = span.end;
  }
  out.append(masked, copied);
  return out;
}

}  // namespace cxa::codexconfig
