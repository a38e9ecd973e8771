#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace cxa::whatwg {

// The parts of an absolute URL that the outbound URL rule examines, as the
// WHATWG URL Standard's basic URL parser leaves them.
struct SchemeAndHost {
  std::string scheme;  // lower case, without ":"
  std::string host;    // the serialised host ("" when the URL has none)
};

// Parses `input` as an absolute URL (no base). Failure carries a short
// description of the validation error that made parsing fail.
std::expected<SchemeAndHost, std::string> parse_scheme_and_host(std::string_view input);

}  // namespace cxa::whatwg
