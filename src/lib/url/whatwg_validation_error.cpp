/*
 * Maps each validation error listed here to a short English phrase. The parsers pass the enum
 * value around, and parse_scheme_and_host turns it into text once, at the end.
 */
#include "url/whatwg_validation_error.hpp"

namespace cxa::whatwg {

// The views refer to string literals, so they stay valid for the whole program and callers need
// not copy them to keep them.
std::string_view describe(ValidationError error) {
  switch (error) {
    case ValidationError::kDomainToAscii:
      return "the host is not a valid internationalized domain name";
    case ValidationError::kDomainInvalidCodePoint:
      return "the host contains a character that is not allowed in a domain";
    case ValidationError::kHostInvalidCodePoint:
      return "the host contains a character that is not allowed in a host";
    case ValidationError::kIpv4TooManyParts:
      return "the IPv4 address has more than four parts";
    case ValidationError::kIpv4NonNumericPart:
      // Also covers empty parts, as in "1..2", and digits that do not fit the radix, as in "08".
      return "the IPv4 address has a part that is not a number";
    case ValidationError::kIpv4OutOfRangePart:
      return "the IPv4 address has a part that is out of range";
    case ValidationError::kIpv6Unclosed:
      return "the IPv6 address is missing its closing bracket";
    case ValidationError::kIpv6InvalidCompression:
      return "the IPv6 address begins with a single colon";
    case ValidationError::kIpv6TooManyPieces:
      return "the IPv6 address has more than eight pieces";
    case ValidationError::kIpv6MultipleCompression:
      return "the IPv6 address compresses zeros more than once";
    case ValidationError::kIpv6InvalidCodePoint:
      // Also reported for a group of more than four hex digits and for a single colon at the end.
      return "the IPv6 address contains an invalid character";
    case ValidationError::kIpv6TooFewPieces:
      return "the IPv6 address has fewer than eight pieces";
    case ValidationError::kIpv4InIpv6TooManyPieces:
      return "the IPv6 address has too many pieces before its IPv4 part";
    case ValidationError::kIpv4InIpv6InvalidCodePoint:
      return "the IPv4 part of the IPv6 address is malformed";
    case ValidationError::kIpv4InIpv6OutOfRangePart:
      return "the IPv4 part of the IPv6 address has a number above 255";
    case ValidationError::kIpv4InIpv6TooFewParts:
      return "the IPv4 part of the IPv6 address has fewer than four numbers";
    case ValidationError::kMissingSchemeNonRelativeUrl:
      // Also used when the scheme characters are not followed by ":", as in "example/path".
      return "the text is not an absolute URL: it has no scheme";
    case ValidationError::kHostMissing:
      return "the URL has no host";
    case ValidationError::kPortOutOfRange:
      return "the port is greater than 65535";
    case ValidationError::kPortInvalid:
      return "the port is not a number";
  }
  // Reached when the value matches no case above; without it, control would run off the end of a
  // function that must return a value.
  return "the URL is invalid";
}

}  // namespace cxa::whatwg
