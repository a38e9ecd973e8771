#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/whatwg_validation_error.hpp"

namespace cxa::whatwg {

// The URL Standard's "domain to ASCII" with beStrict false: UTS #46 ToASCII
// (CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules
// false, nontransitional processing, VerifyDnsLength false) through ICU, then
// the checks for an empty result and forbidden domain code points.
// `domain` is the UTF-8 text of the percent-decoded host.
std::expected<std::string, ValidationError> domain_to_ascii(std::string_view domain);

}  // namespace cxa::whatwg
