#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/whatwg_validation_error.hpp"

namespace cxa::whatwg {

// Eight 16-bit pieces, most significant first.
using Ipv6Address = std::array<std::uint16_t, 8>;

// The IPv6 parser, over the text between the brackets: hex pieces, one "::"
// compression, an optional embedded dotted IPv4 address at the end.
std::expected<Ipv6Address, ValidationError> parse_ipv6(std::u32string_view input);

// The IPv6 serializer (without brackets): lower-case hex without leading
// zeros, the first longest run of two or more zero pieces compressed to "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace cxa::whatwg
