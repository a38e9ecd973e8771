#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/whatwg_validation_error.hpp"

namespace cxa::whatwg {

// The host parser followed by the host serializer: a domain (lower case,
// internationalised labels in their ASCII form, a trailing dot kept), an IPv4
// address in dotted decimal, an IPv6 address in brackets, or for `is_opaque`
// (hosts of non-special schemes) the percent-encoded opaque host.
std::expected<std::string, ValidationError> parse_host(std::u32string_view input, bool is_opaque);

// The opaque-host parser: refuses forbidden host code points and
// percent-encodes the rest with the C0 control percent-encode set.
std::expected<std::string, ValidationError> parse_opaque_host(std::u32string_view input);

}  // namespace cxa::whatwg
