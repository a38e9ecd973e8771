#pragma once

// Money amounts as decimal text, computed without floating point: rounding
// a decimal text to a fixed number of places, and the exact quotient of two
// integers. Both round half away from zero (half up for amounts >= 0).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cxa::providercheck {

// "-12.345" → "-12.35" for 2 places; "7" → "7.00"; "-0.001" → "0.00".
// The text is an optional "-", at least one digit, and optionally "." with
// at least one digit; anything else answers none.
std::optional<std::string> round_decimal(std::string_view amount, int places);

// numerator / denominator to `places` places: 1234567 / 500000 → "2.469134"
// for 6. None when the denominator is 0 or above 10^17.
std::optional<std::string> divide_to_places(std::int64_t numerator, std::uint64_t denominator,
                                            int places);

// numerator × factor / denominator to `places` places, where `factor` is a
// decimal text without sign ("7.3"): 1000000 × 7.3 / 500000 → "14.600000".
// None when `factor` is not such a text of at most 18 digits, or the
// denominator times 10 to the factor's places is 0 or above 10^17.
std::optional<std::string> scale_and_divide(std::int64_t numerator, std::string_view factor,
                                            std::uint64_t denominator, int places);

}  // namespace cxa::providercheck
