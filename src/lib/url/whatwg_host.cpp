#include "url/whatwg_host.hpp"

#include <algorithm>

#include "url/whatwg_idna.hpp"
#include "url/whatwg_infra.hpp"
#include "url/whatwg_ipv4.hpp"
#include "url/whatwg_ipv6.hpp"

namespace cxa::whatwg {

std::expected<std::string, ValidationError> parse_host(std::u32string_view input, bool is_opaque) {
  // 1. An IPv6 address in brackets.
  if (input.starts_with(U'[')) {
    if (!input.ends_with(U']')) {
      return std::unexpected(ValidationError::kIpv6Unclosed);
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return "[" + serialize_ipv6(*address) + "]";
  }
  // 2. Hosts of non-special schemes are opaque.
  if (is_opaque) return parse_opaque_host(input);
  // 3.-4. The domain: UTF-8 decode without BOM of the percent-decoded input.
  const std::string domain =
      utf8_encode(utf8_decode_without_bom(percent_decode(utf8_encode(input))));
  // 5. IDNA processing and the domain's own code point checks.
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::unexpected(ascii_domain.error());
  // 6. A domain whose last label is a number is an IPv4 address or nothing.
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

std::expected<std::string, ValidationError> parse_opaque_host(std::u32string_view input) {
  if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) {
    return std::unexpected(ValidationError::kHostInvalidCodePoint);
  }
  return utf8_percent_encode_c0_control(input);
}

}  // namespace cxa::whatwg
