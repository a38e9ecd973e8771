/*
 * Formats time points in local time. Both public functions take calendar fields from local_tm;
 * rfc3339_local then joins whole seconds, an optional fraction and the UTC offset in force at that
 * moment.
 */
#include "core/local_time.hpp"

#include <array>
#include <cstdio>
#include <ctime>

namespace cxa {
namespace {

std::tm local_tm(std::time_t seconds) {
  std::tm parts{};
  // Fills the caller's own struct, where localtime would share one static buffer between threads.
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

std::string format_local_time(std::chrono::system_clock::time_point when, const char* format) {
  const std::tm parts = local_tm(std::chrono::system_clock::to_time_t(when));
  std::array<char, 128> buffer{};
  // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &parts);
  return std::string(buffer.data(), length);
}

std::string rfc3339_local(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(when.time_since_epoch());
  // The cast truncates towards zero: 250 ms before the epoch gives 0 s and -250 ms, corrected
  // below to -1 s and 750 ms.
  auto seconds = duration_cast<std::chrono::seconds>(since_epoch);
  auto nanos = since_epoch - seconds;
  if (nanos.count() < 0) {  // floor towards the earlier second
    seconds -= std::chrono::seconds(1);
    nanos += std::chrono::seconds(1);
  }
  const std::tm parts = local_tm(static_cast<std::time_t>(seconds.count()));
  std::array<char, 64> base{};
  std::strftime(base.data(), base.size(), "%Y-%m-%dT%H:%M:%S", &parts);
  std::string text = base.data();

  const long long fraction = nanos.count();
  if (fraction != 0) {
    std::array<char, 32> digits{};
    // 120'000'000 ns prints as ".120", 120'500'000 ns as ".120500".
    if (fraction % 1'000'000 == 0) {
      std::snprintf(digits.data(), digits.size(), ".%03lld", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      std::snprintf(digits.data(), digits.size(), ".%06lld", fraction / 1'000);
    } else {
      std::snprintf(digits.data(), digits.size(), ".%09lld", fraction);
    }
    text += digits.data();
  }

  const long offset_seconds = parts.tm_gmtoff;
  const char sign = offset_seconds < 0 ? '-' : '+';
  // Dividing the magnitude keeps a second minus sign out of the minutes: -12600 gives "-03:30".
  const long magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  std::array<char, 48> offset{};
  std::snprintf(offset.data(), offset.size(), "%c%02ld:%02ld", sign, magnitude / 3600,
                (magnitude % 3600) / 60);
  text += offset.data();
  return text;
}

}  // namespace cxa
