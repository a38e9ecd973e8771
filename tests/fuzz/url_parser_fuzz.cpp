// Feeds arbitrary bytes to the URL parser. Besides memory and undefined
// behaviour errors it checks what must hold for every answer: a well-formed
// scheme, an ASCII host, a host for every special URL but file, a non-empty
// failure text, and that the serialised host parses to itself again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_require.hpp"
#include "url/whatwg_url.hpp"

using cxa::fuzz::require;

namespace {

bool is_special(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

bool is_scheme_code_point(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

void check_scheme(std::string_view scheme) {
  require(!scheme.empty() && scheme[0] >= 'a' && scheme[0] <= 'z');
  for (char c : scheme) require(is_scheme_code_point(c));
}

void check_host(std::string_view host) {
  // Domains come out of ToASCII, addresses are digits and hex, opaque hosts
  // are percent-encoded: no serialised host has a byte above 0x7E or a control.
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte > 0x20 && byte < 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = cxa::whatwg::parse_scheme_and_host(input);
  if (!parsed) {
    require(!parsed.error().empty());
    return 0;
  }
  check_scheme(parsed->scheme);
  check_host(parsed->host);
  if (is_special(parsed->scheme) && parsed->scheme != "file") require(!parsed->host.empty());
  if (!parsed->host.empty()) {
    const auto again =
        cxa::whatwg::parse_scheme_and_host(parsed->scheme + "://" + parsed->host + "/");
    require(again.has_value() && again->scheme == parsed->scheme && again->host == parsed->host);
  }
  return 0;
}
