#include "providercheck/decimal_text.hpp"

#include <algorithm>

namespace cxa::providercheck {
namespace {

constexpr std::uint64_t kMaxDenominator = 100'000'000'000'000'000ULL;  // 10^17
constexpr std::size_t kMaxFactorDigits = 18;

// The decimal digits of `value`.
std::string decimal(unsigned __int128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds one to a run of decimal digits, growing it on a carry out of the top.
void increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::optional<std::string> round_decimal(std::string_view amount, int places) {
  if (places < 0) return std::nullopt;
  const bool negative = amount.starts_with('-');
  if (negative) amount.remove_prefix(1);
  const std::size_t point = amount.find('.');
  const std::string_view whole = amount.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : amount.substr(point + 1);
  if (!all_digits(whole) || (point != std::string_view::npos && !all_digits(fraction))) {
    return std::nullopt;
  }

  // All digits kept, as one integer scaled by 10^places, then rounded on the
  // first digit dropped.
  const auto kept_places = static_cast<std::size_t>(places);
  std::string digits(whole);
  digits.append(fraction.substr(0, kept_places));
  digits.append(kept_places - std::min(kept_places, fraction.size()), '0');
  if (fraction.size() > kept_places && fraction[kept_places] >= '5') increment(digits);

  // Leading zeros go, but one digit stays in front of the point.
  const std::size_t significant = digits.find_first_not_of('0');
  const std::size_t keep_from =
      std::min(significant == std::string::npos ? digits.size() : significant,
               digits.size() - kept_places - 1);
  digits.erase(0, keep_from);
  if (kept_places > 0) digits.insert(digits.size() - kept_places, 1, '.');
  const bool zero = significant == std::string::npos;
  return (negative && !zero ? "-" : "") + digits;
}

std::optional<std::string> divide_to_places(std::int64_t numerator, std::uint64_t denominator,
                                            int places) {
  return scale_and_divide(numerator, "1", denominator, places);
}

std::optional<std::string> scale_and_divide(std::int64_t numerator, std::string_view factor,
                                            std::uint64_t denominator, int places) {
  // The factor as an integer over 10^fraction digits.
  const std::size_t point = factor.find('.');
  const std::string_view whole = factor.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : factor.substr(point + 1);
  if (!all_digits(whole) || (point != std::string_view::npos && !all_digits(fraction)) ||
      whole.size() + fraction.size() > kMaxFactorDigits || places < 0) {
    return std::nullopt;
  }
  std::uint64_t factor_units = 0;
  for (const std::string_view digits : {whole, fraction}) {
    for (const char c : digits)
      factor_units = factor_units * 10 + static_cast<std::uint64_t>(c - '0');
  }
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    if (denominator > kMaxDenominator / 10) return std::nullopt;
    denominator *= 10;
  }
  if (denominator == 0 || denominator > kMaxDenominator) return std::nullopt;

  const bool negative = numerator < 0;
  // The magnitude, also of the most negative value; its product with an
  // 18-digit factor stays below 2^128.
  const std::uint64_t magnitude = negative
                                      ? std::uint64_t{0} - static_cast<std::uint64_t>(numerator)
                                      : static_cast<std::uint64_t>(numerator);
  const unsigned __int128 product = static_cast<unsigned __int128>(magnitude) * factor_units;
  std::string text = (negative ? "-" : "") + decimal(product / denominator) + ".";
  // Long division, one place more than kept for the rounding; the remainder
  // stays below the denominator, so ten times it fits.
  auto remainder = static_cast<std::uint64_t>(product % denominator);
  for (int i = 0; i <= places; ++i) {
    remainder *= 10;
    text.push_back(static_cast<char>('0' + (remainder / denominator)));
    remainder %= denominator;
  }
  return round_decimal(text, places);
}

}  // namespace cxa::providercheck
