#include "install/download_cadence.hpp"

#include <algorithm>
#include <limits>

namespace cxa::install {

std::uint64_t average_speed(std::uint64_t bytes, std::chrono::nanoseconds elapsed) {
  constexpr std::chrono::nanoseconds kFloor = std::chrono::milliseconds(1);
  // bytes * 1e9 / ns in exact integer arithmetic: adding half the divisor
  // before dividing rounds halves away from zero (all values are positive).
  using Wide = unsigned __int128;
  const Wide nanos = static_cast<Wide>(std::max(elapsed, kFloor).count());
  const Wide scaled = static_cast<Wide>(bytes) * 1'000'000'000U;
  const Wide speed = (2 * scaled + nanos) / (2 * nanos);
  constexpr Wide kMax = std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::min(speed, kMax));
}

bool ProgressCadence::record_due(SteadyTime now) {
  if (now - last_record_ < kRecordInterval) return false;
  last_record_ = now;
  return true;
}

bool ProgressCadence::log_due(SteadyTime now) {
  if (now - last_log_ < kLogInterval) return false;
  last_log_ = now;
  return true;
}

}  // namespace cxa::install
