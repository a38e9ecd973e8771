#pragma once

#include <chrono>
#include <cstdint>

namespace cxa::install {

using SteadyTime = std::chrono::steady_clock::time_point;

// Average speed in bytes per second: `bytes` over the time since the stream
// started (at least one millisecond), to the nearest integer with halves
// rounded away from zero.
std::uint64_t average_speed(std::uint64_t bytes, std::chrono::nanoseconds elapsed);

// When a download reports: a "downloading" record at most every 180 ms and a
// "下载中" log line at most every second, both counted from the stream start.
class ProgressCadence {
 public:
  static constexpr std::chrono::milliseconds kRecordInterval{180};
  static constexpr std::chrono::seconds kLogInterval{1};

  explicit ProgressCadence(SteadyTime stream_start)
      : start_(stream_start), last_record_(stream_start), last_log_(stream_start) {}

  // True (and the mark reset to `now`) when a record is due at `now`.
  bool record_due(SteadyTime now);
  // True (and the mark reset to `now`) when a log line is due at `now`.
  bool log_due(SteadyTime now);

  [[nodiscard]] std::uint64_t speed_at(SteadyTime now, std::uint64_t bytes) const {
    return average_speed(bytes, now - start_);
  }

 private:
  SteadyTime start_;
  SteadyTime last_record_;
  SteadyTime last_log_;
};

}  // namespace cxa::install
