/*
 * Wraps the toml++ parser so that its failures come back as values and its messages do not repeat
 * the document's text. Parsing catches the library's exception, passes the description through the
 * masking step and keeps the position; the plainer entry point folds both into one error message.
 * The remaining functions read parsed values: one fetches a top-level string, the other compares
 * two trees recursively by value.
 */
#include "codexconfig/tomledit/document.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/redact.hpp"

namespace cxa::codexconfig::tomledit {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One character as the parser quotes what it expected or saw: a single
// UTF-8 sequence, or an escape such as \n or \u0007.
bool is_one_character(std::string_view quoted) {
  if (quoted.empty()) return false;
  if (quoted.front() == '\\') {
    return quoted.size() >= 2 && quoted.size() <= 10 &&
           std::ranges::all_of(quoted.substr(1), is_ascii_alnum);
  }
  // The cast matters where `char` is signed: a lead byte such as 0xe2 would otherwise be negative
  // and pass for ASCII.
  const auto lead = static_cast<unsigned char>(quoted.front());
  std::size_t length = 2;
  if (lead < 0x80) {
    length = 1;
  } else if (lead >= 0xf0) {
    length = 4;
  } else if (lead >= 0xe0) {
    length = 3;
  }
  // The lead byte gives the expected length, so "€" (0xe2, 3 bytes) passes, while "ab" expects 1,
  // has 2 and is masked.
  return quoted.size() == length;
}

}  // namespace

std::string toml_reason(std::string_view description) {
  std::string reason;
  std::size_t pos = 0;
  while (pos < description.size()) {
    const std::size_t open = description.find('\'', pos);
    // When no apostrophe is left, `open` is npos and the count is clamped by `substr`, so the
    // whole tail is added before the loop ends.
    reason.append(description.substr(pos, open - pos));
    if (open == std::string_view::npos) break;
    const std::size_t close = description.find('\'', open + 1);
    if (close != std::string_view::npos &&
        is_one_character(description.substr(open + 1, close - open - 1))) {
      reason.append(description.substr(open, close - open + 1));
      pos = close + 1;
      continue;
    }
    // Text of the document (a key, a value, a header) may itself hold
    // apostrophes: everything up to the last one goes.
    const std::size_t last = description.rfind('\'');
    reason.append("'").append(kRedactionMask).append("'");
    // An apostrophe without a partner has `last` equal to `open`, and the rest of the description
    // is dropped behind the mask. Otherwise only text without apostrophes remains for the next
    // pass.
    pos = last > open ? last + 1 : description.size();
  }
  return reason;
}

std::expected<toml::table, TomlSyntaxError> parse_toml_located(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::unexpected(TomlSyntaxError{.description = toml_reason(error.description()),
                                           .line = begin.line,
                                           .column = begin.column});
  }
}

Result<toml::table> parse_toml(std::string_view text) {
  auto doc = parse_toml_located(text);
  if (doc) return std::move(*doc);
  // Only the description is moved out; the line and column of the same error are still read below.
  std::string message = std::move(doc.error().description);
  message += " (line " + std::to_string(doc.error().line) + ", column " +
             std::to_string(doc.error().column) + ")";
  return fail(AppError::config_parse(std::move(message)));
}

std::optional<std::string> top_level_string(const toml::table& doc, std::string_view key) {
  const auto* node = doc.get_as<std::string>(key);
  // A missing key and a value of another type both give null here, so the caller cannot tell them
  // apart.
  if (node == nullptr) return std::nullopt;
  return node->get();
}

bool same_toml_value(const toml::node& a, const toml::node& b) {
  // Equal types are what allow each cast of `b` below to be dereferenced unchecked. It also makes
  // integer 1 differ from float 1.0.
  if (a.type() != b.type()) return false;
  if (const auto* table = a.as_table()) {
    const auto& other = *b.as_table();
    // With equal sizes, finding every key of `a` in `b` proves that the key sets match. Key order
    // does not count, nor does whether a table was written inline or under a header.
    if (table->size() != other.size()) return false;
    return std::ranges::all_of(*table, [&](const auto& entry) {
      const toml::node* counterpart = other.get(entry.first.str());
      return counterpart != nullptr && same_toml_value(entry.second, *counterpart);
    });
  }
  if (const auto* array = a.as_array()) {
    const auto& other = *b.as_array();
    if (array->size() != other.size()) return false;
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (!same_toml_value(*array->get(i), *other.get(i))) return false;
    }
    return true;
  }
  if (const auto* number = a.as_floating_point()) {
    const double x = number->get();
    const double y = b.as_floating_point()->get();
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (const auto* text = a.as_string()) return text->get() == b.as_string()->get();
  if (const auto* integer = a.as_integer()) return integer->get() == b.as_integer()->get();
  if (const auto* flag = a.as_boolean()) return flag->get() == b.as_boolean()->get();
  if (const auto* date = a.as_date()) return date->get() == b.as_date()->get();
  if (const auto* time = a.as_time()) return time->get() == b.as_time()->get();
  if (const auto* stamp = a.as_date_time()) return stamp->get() == b.as_date_time()->get();
  return false;
}

}  // namespace cxa::codexconfig::tomledit
