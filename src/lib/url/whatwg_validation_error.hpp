#pragma once

#include <string_view>

namespace cxa::whatwg {

// The validation errors of the URL Standard that make parsing fail, named as
// the standard names them. (Errors that the parser only reports and then
// recovers from are not represented: they change nothing we return.)
enum class ValidationError {
  kDomainToAscii,                // IDNA processing failed or left nothing
  kDomainInvalidCodePoint,       // a forbidden domain code point after IDNA
  kHostInvalidCodePoint,         // a forbidden host code point in an opaque host
  kIpv4TooManyParts,             // more than four dot-separated parts
  kIpv4NonNumericPart,           // a part that is not a decimal, octal or hex number
  kIpv4OutOfRangePart,           // a part (or the whole address) too large
  kIpv6Unclosed,                 // "[" without the closing "]"
  kIpv6InvalidCompression,       // a leading ":" that is not "::"
  kIpv6TooManyPieces,            // more than eight pieces
  kIpv6MultipleCompression,      // "::" twice
  kIpv6InvalidCodePoint,         // a code point that does not belong in an IPv6 address
  kIpv6TooFewPieces,             // fewer than eight pieces and no "::"
  kIpv4InIpv6TooManyPieces,      // an embedded IPv4 address after the seventh piece
  kIpv4InIpv6InvalidCodePoint,   // a malformed embedded IPv4 address
  kIpv4InIpv6OutOfRangePart,     // an embedded IPv4 part above 255
  kIpv4InIpv6TooFewParts,        // an embedded IPv4 address with fewer than four parts
  kMissingSchemeNonRelativeUrl,  // no scheme, and there is no base to resolve against
  kHostMissing,                  // a URL that needs a host has none
  kPortOutOfRange,               // a port above 65535
  kPortInvalid,                  // a port with a code point that is not a digit
};

// A short English description of the error, used as the failure text.
std::string_view describe(ValidationError error);

}  // namespace cxa::whatwg
