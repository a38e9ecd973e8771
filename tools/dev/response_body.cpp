/*
 * Decides whether a client takes Brotli by cutting the Accept-Encoding value into elements at
 * commas, then each element into a coding and its parameters at semicolons. The helpers work on
 * views into the caller's string and copy nothing, so the header text must outlive the call.
 */
#include "response_body.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

namespace cxa::dev {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the text up to the next `separator` (or the end) off `list`.
std::string_view take_item(std::string_view& list, char separator) {
  // For "gzip, br" the first call returns "gzip" and leaves " br"; the second returns " br" and
  // empties the list, which ends the caller's loop. The blank stays for trim to remove.
  const std::size_t end = list.find(separator);
  const std::string_view item = list.substr(0, end);
  list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  return item;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The weight of one list element ("br;q=0.5" → 0.5); 1 without "q=", and
// none when the weight is not a number.
std::optional<double> weight_of(std::string_view parameters) {
  double weight = 1.0;
  while (!parameters.empty()) {
    const std::string_view parameter = trim(take_item(parameters, ';'));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos ||
        !equals_ignoring_case(trim(parameter.substr(0, equals)), "q")) {
      // Parameters other than q do not affect the weight.
      continue;
    }
    const std::string_view value = trim(parameter.substr(equals + 1));
    const char* const end = value.end();
    const auto [stop, error] = std::from_chars(value.begin(), end, weight);
    // The whole value must be a number: "0.5x" stops early and yields none, which accepts_brotli
    // treats as unwanted.
    if (value.empty() || error != std::errc() || stop != end) return std::nullopt;
  }
  return weight;
}

}  // namespace

bool accepts_brotli(std::string_view accept_encoding) {
  // Kept apart from the "*" result so that an explicit "br" wins in either order: "br;q=0, *"
  // gives false, while "gzip, *;q=0.5" gives true. An empty header gives false.
  std::optional<bool> brotli;
  bool any = false;
  while (!accept_encoding.empty()) {
    std::string_view element = take_item(accept_encoding, ',');
    // This take_item leaves just the parameters in element for weight_of.
    const std::string_view coding = trim(take_item(element, ';'));
    const std::optional<double> weight = weight_of(element);
    const bool wanted = weight.has_value() && *weight > 0;
    if (equals_ignoring_case(coding, "br")) {
      brotli = wanted;
    } else if (coding == "*") {
      any = wanted;
    }
  }
  return brotli.value_or(any);
}

}  // namespace cxa::dev
