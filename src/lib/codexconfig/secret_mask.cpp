#include "codexconfig/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "codexconfig/tomledit/text.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr std::string_view kBearerKey = "experimental_bearer_token";
constexpr std::size_t kShortestMasked = 8;

// Parts of a key's name (lower case) that say its value is a secret.
constexpr std::array<std::string_view, 8> kSecretKeyParts = {
    "token", "secret", "password", "passwd", "authorization", "api_key", "apikey", "api-key"};

// Authentication schemes written in front of a credential.
constexpr std::array<std::string_view, 2> kSchemes = {"bearer", "basic"};
constexpr std::string_view kBearerScheme = kSchemes[0];

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What ends a word that may be a credential: white space, quotes and the
// punctuation TOML puts around values. "…" is part of a word, so a masked
// word stays as it is.
bool ends_word(char c) { return std::string_view(" \t\r\n\"'`,}])#\\").contains(c); }

std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return !is_continuation_byte(c); }));
}

bool names_a_secret(std::string_view key) {
  const std::string lower = ascii_lower(key);
  return std::ranges::any_of(kSecretKeyParts, [&](std::string_view part) {
    return lower.find(part) != std::string::npos;
  });
}

// `piece` without a leading authentication scheme and the blanks after it.
std::string_view without_scheme(std::string_view piece) {
  for (const std::string_view scheme : kSchemes) {
    if (piece.size() > scheme.size() && ascii_lower(piece.substr(0, scheme.size())) == scheme &&
        is_blank(piece[scheme.size()])) {
      piece.remove_prefix(scheme.size());
      while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
      return piece;
    }
  }
  return piece;
}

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
    // A multi-line string's opening quotes; its first line, if any, ends the
    // value here.
    pos += text.substr(pos, 3) == std::string(3, quote) ? 3 : 1;
    const std::size_t begin = pos;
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

// The words of eight characters or more that follow "Bearer " (any case)
// and hold a digit, or that start with the secret-key prefix, each where it
// stands on its own (not inside a longer word).
std::vector<Span> credential_words(std::string_view text) {
  const auto word_from = [&](std::size_t begin) {
    std::size_t end = begin;
    while (end < text.size() && !ends_word(text[end])) ++end;
    return Span{.begin = begin, .end = end};
  };
  // Not inside a longer word ("task-sk-…"); a '-' that starts a line is a
  // diff's mark for a removed line, not part of the word.
  const auto stands_alone = [&](std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    if (before == '-') return at == 1 || text[at - 2] == '\n';
    return !is_ascii_alnum(before) && before != '_';
  };
  const auto long_enough = [&](const Span& span) {
    return character_count(text.substr(span.begin, span.end - span.begin)) >= kShortestMasked;
  };
  std::vector<Span> spans;
  const std::string lower = ascii_lower(text);
  for (std::size_t at = lower.find(kBearerScheme); at != std::string::npos;
       at = lower.find(kBearerScheme, at + 1)) {
    std::size_t pos = at + kBearerScheme.size();
    if (!stands_alone(at) || pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) {
      continue;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const Span word = word_from(pos);
    const std::string_view chars = text.substr(word.begin, word.end - word.begin);
    if (long_enough(word) &&
        std::ranges::any_of(chars, [](char c) { return c >= '0' && c <= '9'; })) {
      spans.push_back(word);
    }
  }
  for (std::size_t at = text.find(kSecretKeyPrefix); at != std::string_view::npos;
       at = text.find(kSecretKeyPrefix, at + 1)) {
    if (stands_alone(at) && long_enough(word_from(at))) spans.push_back(word_from(at));
  }
  // By position, a word found twice (after "Bearer " and by its prefix) once.
  std::ranges::sort(spans, [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> distinct;
  for (const Span& span : spans) {
    if (distinct.empty() || span.begin >= distinct.back().end) distinct.push_back(span);
  }
  return distinct;
}

// `text` with the text of each span (in order, not overlapping) masked.
std::string mask_spans(std::string_view text, const std::vector<Span>& spans) {
  std::string out;
  std::size_t copied = 0;
  for (const Span& span : spans) {
    out.append(text, copied, span.begin - copied);
    out += masked_secret(text.substr(span.begin, span.end - span.begin));
    copied = span.end;
  }
  out.append(text, copied);
  return out;
}

// A tolerant scan of TOML text for the values assigned to keys: calls
// `found(key, value)` with the last part of the key as written and the value
// as written between its quotes (a bare value as it stands). Comments are
// skipped, strings are read in all four forms; text that is not TOML is
// followed as far as it goes.
class AssignmentScan {
 public:
  using Found = std::function<void(std::string_view key, std::string_view value)>;

  AssignmentScan(std::string_view text, Found found) : text_(text), found_(std::move(found)) {}

  void run() {
    while (pos_ < text_.size()) step();
  }

 private:
  void step() {
    const char c = text_[pos_];
    const bool value_next = value_next_;
    value_next_ = false;
    if (c == '\n') {
      if (nesting_.empty()) start_key();
      ++pos_;
    } else if (is_blank(c)) {
      value_next_ = value_next;
      ++pos_;
    } else if (c == '#' || (c == '[' && in_key_ && nesting_.empty())) {
      // A comment, or a table header: nothing on the rest of its line is a
      // value.
      pos_ = std::min(text_.find('\n', pos_), text_.size());
    } else if (c == '"' || c == '\'') {
      const std::string_view content = read_string();
      if (in_key_) {
        key_ = content;
      } else if (value_next) {
        found_(key_, content);
      }
    } else if (c == '=') {
      if (in_key_) {
        in_key_ = false;
        value_next_ = true;
      }
      ++pos_;
    } else if (c == '{') {
      nesting_.push_back(c);
      start_key();
      ++pos_;
    } else if (c == '[') {
      nesting_.push_back(c);
      ++pos_;
    } else if (c == '}' || c == ']') {
      if (!nesting_.empty()) nesting_.pop_back();
      in_key_ = false;
      ++pos_;
    } else if (c == ',') {
      if (!nesting_.empty() && nesting_.back() == '{') start_key();
      ++pos_;
    } else if (c == '.' && in_key_) {
      ++pos_;
    } else {
      const std::string_view word = read_bare();
      if (in_key_) {
        key_ = word;
      } else if (value_next && is_unquoted_text(word)) {
        found_(key_, word);
      }
    }
  }

  // A bare value that is not a number, date or boolean: text that lost its
  // quotes, in a file that is not TOML.
  static bool is_unquoted_text(std::string_view word) {
    const bool starts_with_letter =
        !word.empty() && is_ascii_alnum(word.front()) && (word.front() < '0' || word.front() > '9');
    return starts_with_letter && word != "true" && word != "false" && word != "inf" &&
           word != "nan";
  }

  void start_key() {
    in_key_ = true;
    key_ = {};
  }

  // A quoted string from its opening quote; its content as written. An
  // unclosed string ends at its line's end (one-line forms) or at the end
  // of the text (multi-line forms).
  std::string_view read_string() {
    const char quote = text_[pos_];
    const bool basic = quote == '"';
    const std::string triple(3, quote);
    const bool multi_line = text_.substr(pos_, 3) == triple;
    const std::size_t begin = pos_ + (multi_line ? 3 : 1);
    std::size_t at = begin;
    while (at < text_.size()) {
      if (basic && text_[at] == '\\' && at + 1 < text_.size() &&
          (multi_line || text_[at + 1] != '\n')) {
        at += 2;
      } else if (multi_line && text_.substr(at, 3) == triple) {
        // The closing quotes are the last three of the run: up to two more
        // in front of them belong to the content.
        std::size_t run = 3;
        while (run < 5 && at + run < text_.size() && text_[at + run] == quote) ++run;
        const std::size_t end = at + run - 3;
        pos_ = end + 3;
        return text_.substr(begin, end - begin);
      } else if (!multi_line && (text_[at] == quote || text_[at] == '\n')) {
        pos_ = text_[at] == quote ? at + 1 : at;
        return text_.substr(begin, at - begin);
      } else {
        ++at;
      }
    }
    pos_ = text_.size();
    return text_.substr(std::min(begin, text_.size()));
  }

  std::string_view read_bare() {
    const std::size_t begin = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_blank(c) || c == '\n' || c == '=' || c == '#' || c == ',' || c == '{' || c == '}' ||
          c == '[' || c == ']' || c == '"' || c == '\'' || (in_key_ && c == '.')) {
        break;
      }
      ++pos_;
    }
    if (pos_ == begin) ++pos_;  // a character that starts nothing
    return text_.substr(begin, pos_ - begin);
  }

  std::string_view text_;
  Found found_;
  std::size_t pos_ = 0;
  std::vector<char> nesting_;  // the open '[' and '{' of values
  bool in_key_ = true;
  bool value_next_ = false;  // just after a key's '='
  std::string_view key_;
};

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

std::vector<std::string> secrets_in(std::string_view text) {
  std::vector<std::string> secrets = bearer_tokens_in(text);
  AssignmentScan scan(text, [&](std::string_view key, std::string_view value) {
    if (!names_a_secret(key)) return;
    std::size_t begin = 0;
    while (begin <= value.size()) {
      const std::size_t newline = std::min(value.find('\n', begin), value.size());
      std::string_view piece = value.substr(begin, newline - begin);
      while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
      while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
      piece = without_scheme(piece);
      if (!piece.empty() && std::ranges::find(secrets, piece) == secrets.end()) {
        secrets.emplace_back(piece);
      }
      begin = newline + 1;
    }
  });
  scan.run();
  return secrets;
}

std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::pair<std::string, std::string>> needles;
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestMasked) continue;
    std::string mask = masked_secret(secret);
    const std::string quoted = tomledit::toml_basic_string(secret);
    std::string escaped = quoted.substr(1, quoted.size() - 2);
    if (escaped != secret) needles.emplace_back(std::move(escaped), mask);
    needles.emplace_back(secret, std::move(mask));
  }
  const std::string masked =
      needles.empty() ? std::string(text) : replace_all(text, std::move(needles));

  // Assigned tokens too short to search for, or not passed in, and words
  // that read as credentials: by position.
  const std::string assigned = mask_spans(masked, bearer_values(masked));
  return mask_spans(assigned, credential_words(assigned));
}

}  // namespace cxa::codexconfig
