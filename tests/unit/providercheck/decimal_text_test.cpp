/*
 * Checks, with tables of cases, three functions that round, divide and scale decimal numbers
 * exactly and return them as text. The caller gives the number of places; the answer has just that
 * many, or is nullopt when the input is refused. The rows at the ends of the int64 range guard the
 * integer widths used inside.
 */
#include "providercheck/decimal_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace cxa::providercheck {
namespace {

struct RoundCase {
  const char* amount;
  int places;
  std::optional<std::string> expected;
};

TEST(DecimalText, RoundsHalfAwayFromZeroWithoutFloatingPoint) {
  // A double near 10^14 moves in steps of 1/64, so 99999999999999.99 would become
  // 99999999999999.984375 and print as .98. A carry may lengthen the number, as 9.995 gives 10.00,
  // and a value that rounds to zero loses its minus sign.
  const RoundCase cases[] = {
      {"110.00", 2, "110.00"},
      {"0.00", 2, "0.00"},
      {"7", 2, "7.00"},
      {"1.5", 2, "1.50"},
      {"0.125", 2, "0.13"},
      {"0.124999", 2, "0.12"},
      {"9.995", 2, "10.00"},
      {"99999999999999.995", 2, "100000000000000.00"},
      {"99999999999999.99", 2, "99999999999999.99"},
      // Beyond any double's precision: every digit survives.
      {"12345678901234567890.12", 2, "12345678901234567890.12"},
      {"-12.345", 2, "-12.35"},
      {"-0.001", 2, "0.00"},
      {"007.10", 2, "7.10"},
      {"2.5", 0, "3"},
      {"", 2, std::nullopt},
      {"-", 2, std::nullopt},
      {".5", 2, std::nullopt},
      {"5.", 2, std::nullopt},
      {"1e3", 2, std::nullopt},
      {"+1.00", 2, std::nullopt},
      {"1,000.00", 2, std::nullopt},
      {" 1.00", 2, std::nullopt},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(round_decimal(c.amount, c.places), c.expected) << c.amount << " @" << c.places;
  }
}

struct DivideCase {
  std::int64_t numerator;
  std::uint64_t denominator;
  int places;
  std::optional<std::string> expected;
};

TEST(DecimalText, DividesExactlyAndRoundsTheLastPlace) {
  // The smallest int64 has no positive counterpart in its own type, so its size must be taken in
  // an unsigned or wider one. A zero denominator gives nullopt.
  const DivideCase cases[] = {
      {1234567, 500000, 6, "2.469134"},
      {0, 500000, 6, "0.000000"},
      {500000, 500000, 6, "1.000000"},
      {1, 3, 6, "0.333333"},
      {2, 3, 6, "0.666667"},
      {1, 2'000'000, 6, "0.000001"},  // exactly half of the last place: up
      {1, 2'000'001, 6, "0.000000"},
      {-1234567, 500000, 6, "-2.469134"},
      {-1, 3'000'000, 6, "0.000000"},
      {std::numeric_limits<std::int64_t>::max(), 500000, 6, "18446744073709.551614"},
      {std::numeric_limits<std::int64_t>::min(), 1, 2, "-9223372036854775808.00"},
      {5, 0, 6, std::nullopt},
      {5, 100'000'000'000'000'001ULL, 6, std::nullopt},
  };
  for (const DivideCase& c : cases) {
    EXPECT_EQ(divide_to_places(c.numerator, c.denominator, c.places), c.expected)
        << c.numerator << " / " << c.denominator;
  }
}

struct ScaleCase {
  std::int64_t numerator;
  const char* factor;
  std::uint64_t denominator;
  int places;
  std::optional<std::string> expected;
};

TEST(DecimalText, ScalesByAnExchangeRateExactly) {
  // Moving the factor's decimals into the denominator keeps whole numbers: 1234567 * 7.3 / 500000
  // is 90123391 / 5000000 = 18.0246782, given as 18.024678. The largest numerator times the 18
  // digits of 999999999.999999999 is near 9.2 * 10^36, far past 64 bits. The numerator may be
  // negative, the factor may not.
  const ScaleCase cases[] = {
      {1000000, "7.3", 500000, 6, "14.600000"},
      {1234567, "7.3", 500000, 6, "18.024678"},
      {1234567, "1", 500000, 6, "2.469134"},
      {1, "0.5", 1, 0, "1"},
      {-1, "0.5", 1, 0, "-1"},
      {std::numeric_limits<std::int64_t>::max(), "999999999.999999999", 1, 2,
       "9223372036854775797776627963.15"},
      {5, "1e3", 1, 2, std::nullopt},
      {5, "-7.3", 1, 2, std::nullopt},
      {5, "1234567890123456789", 1, 2, std::nullopt},           // 19 digits
      {5, "7.3", 100'000'000'000'000'000ULL, 2, std::nullopt},  // 10^18 once scaled
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(scale_and_divide(c.numerator, c.factor, c.denominator, c.places), c.expected)
        << c.numerator << " * " << c.factor << " / " << c.denominator;
  }
}

}  // namespace
}  // namespace cxa::providercheck
