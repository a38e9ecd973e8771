#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/whatwg_validation_error.hpp"

namespace cxa::whatwg {

using Ipv4Address = std::uint32_t;

// The "ends in a number" checker: whether the last label of an ASCII domain
// (ignoring one trailing empty label) is a number, which makes the whole
// domain an IPv4 address or a failure.
bool ends_in_a_number(std::string_view ascii_domain);

// The IPv4 number parser: decimal, octal ("0" prefix) or hexadecimal ("0x"
// prefix); nullopt for failure. Values that do not fit in 64 bits are clamped
// to a value above every valid address, which keeps "out of range" decisions.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input);

// The IPv4 parser: one to four dot-separated numbers, the last one filling
// the remaining bytes ("127.1" is 127.0.0.1, "0x7f000001" as well).
std::expected<Ipv4Address, ValidationError> parse_ipv4(std::string_view input);

// The IPv4 serializer: four decimal numbers joined by ".".
std::string serialize_ipv4(Ipv4Address address);

}  // namespace cxa::whatwg
