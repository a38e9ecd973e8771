/*
 * Works out from a parsed head how many body bytes follow and whether the connection outlives the
 * response. Body faults return first, so a refused head yields no keep-alive answer. Field names
 * are matched in lower case, as the head parser stores them.
 */
#include "http_framing.hpp"

#include <charconv>
#include <string_view>
#include <system_error>

namespace cxa::dev {
namespace {

// Folds only `a`, so `b` must already be lower case.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Whether a comma-separated Connection value lists `option` (lower case).
bool lists_option(std::string_view value, std::string_view option) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (same_ignoring_case(item, option)) return true;
  }
  return false;
}

}  // namespace

std::expected<BodyFraming, HeadFault> body_framing(const RequestHead& head) {
  BodyFraming framing;
  if (head.field("transfer-encoding") != nullptr) {
    return std::unexpected(HeadFault{411, "request bodies need a Content-Length"});
  }
  if (const std::string* length = head.field("content-length")) {
    const char* const end = length->data() + length->size();
    const auto [stop, error] = std::from_chars(length->data(), end, framing.length);
    // from_chars takes no sign or blank for an unsigned type and reports overflow: "+5" fails
    // outright, while "12abc" parses 12 but leaves `stop` short of the end.
    if (length->empty() || error != std::errc() || stop != end) {
      return std::unexpected(HeadFault{400, "Content-Length is not a number"});
    }
  }
  bool close = false;
  bool keep_alive = false;
  // Connection may come several times, so the answers of all its fields are combined; "close" in
  // one outweighs "keep-alive" in another.
  for (const HeaderField& field : head.fields) {
    if (field.name != "connection") continue;
    close = close || lists_option(field.value, "close");
    keep_alive = keep_alive || lists_option(field.value, "keep-alive");
  }
  framing.keep_alive = !close && (head.minor_version >= 1 || keep_alive);
  return framing;
}

}  // namespace cxa::dev
