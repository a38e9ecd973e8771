/*
 * Checks the arithmetic and the timing behind download progress without a real clock. Averages are
 * computed from fixed byte counts and durations, while the cadence is fed made-up arrival times,
 * one object per case. A cadence remembers when it last granted a record and a log line, so the
 * arrivals have to be given in order and each answer depends on the ones before. Records and log
 * lines have separate intervals, 180 ms and one second, but the speed is taken from the start of
 * the stream.
 */
#include "install/download_cadence.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace cxa::install {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The name becomes part of the test name, so it may hold only letters, digits and underscores and
// must be unique within the suite.
struct SpeedCase {
  const char* name;
  std::uint64_t bytes;
  nanoseconds elapsed;
  std::uint64_t expected;
};

class AverageSpeedTest : public testing::TestWithParam<SpeedCase> {};

TEST_P(AverageSpeedTest, RoundsToNearestWithHalvesAwayFromZero) {
  EXPECT_EQ(average_speed(GetParam().bytes, GetParam().elapsed), GetParam().expected);
}

// The floor of one millisecond avoids a division by zero: 7 bytes in no time count as 7 / 0.001 =
// 7000. In the last case the rate would be a thousand times the largest value, so the result stays
// at the maximum and does not wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, AverageSpeedTest,
    testing::Values(SpeedCase{"exact", 1000, seconds(1), 1000},
                    SpeedCase{"half_below_one_rounds_up", 1, seconds(2), 1},              // 0.5
                    SpeedCase{"one_and_a_half_rounds_up", 3, seconds(2), 2},              // 1.5
                    SpeedCase{"two_and_a_half_rounds_up_not_to_even", 5, seconds(2), 3},  // 2.5
                    SpeedCase{"just_below_half_rounds_down", 2'499'999, seconds(1'000'000), 2},
                    SpeedCase{"third_rounds_down", 1, seconds(3), 0},     // 0.333
                    SpeedCase{"two_thirds_rounds_up", 2, seconds(3), 1},  // 0.667
                    SpeedCase{"zero_bytes", 0, seconds(5), 0},
                    SpeedCase{"zero_elapsed_counts_as_one_millisecond", 7, nanoseconds(0), 7000},
                    SpeedCase{"below_one_millisecond_floored", 7, nanoseconds(500'000), 7000},
                    SpeedCase{"negative_elapsed_floored", 7, -seconds(1), 7000},
                    SpeedCase{"half_at_nanosecond_scale", 1, nanoseconds(2'000'000'000), 1},
                    SpeedCase{"512_mib_in_2_seconds", 536'870'912, seconds(2), 268'435'456},
                    SpeedCase{"huge_saturates", std::numeric_limits<std::uint64_t>::max(),
                              milliseconds(1), std::numeric_limits<std::uint64_t>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence of chunk arrival times (ms after the stream start) and the
// arrivals at which a record and a log line are due.
struct CadenceCase {
  const char* name;
  std::vector<int> arrivals_ms;
  std::vector<int> record_at;
  std::vector<int> log_at;
};

class ProgressCadenceTest : public testing::TestWithParam<CadenceCase> {};

TEST_P(ProgressCadenceTest, ReportsNoCloserThanItsIntervals) {
  // A start other than zero shows that intervals run from the given start and not from the clock's
  // origin.
  const SteadyTime start{seconds(100)};
  ProgressCadence cadence(start);
  std::vector<int> records;
  std::vector<int> logs;
  for (const int at : GetParam().arrivals_ms) {
    const SteadyTime now = start + milliseconds(at);
    // Both questions are put at every arrival, because each keeps its own mark. At 1000 ms after a
    // record at 999, only the log line is due.
    if (cadence.record_due(now)) records.push_back(at);
    if (cadence.log_due(now)) logs.push_back(at);
  }
  EXPECT_EQ(records, GetParam().record_at);
  EXPECT_EQ(logs, GetParam().log_at);
}

// In the third case 200 is the first arrival at or past 180. From there 379 is 179 ms later and
// too early, 380 is exactly 180 later and due, and 560 follows 380 by 180. A fixed grid of 180,
// 360, 540 would have let 379 through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressCadenceTest,
    testing::Values(CadenceCase{"shorter_than_180ms_reports_nothing", {0, 50, 100, 179}, {}, {}},
                    CadenceCase{"first_record_at_180ms_from_start", {179, 180, 181}, {180}, {}},
                    CadenceCase{"interval_counts_from_last_record_not_from_grid",
                                {100, 200, 300, 379, 380, 500, 560},
                                {200, 380, 560},
                                {}},
                    CadenceCase{"every_100ms_for_two_seconds",
                                {100,  200,  300,  400,  500,  600,  700,  800,  900,  1000,
                                 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000},
                                {200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000},
                                {1000, 2000}},
                    CadenceCase{"log_interval_is_a_whole_second",
                                {999, 1000, 1999, 2000, 2999},
                                {999, 1999, 2999},
                                {1000, 2000}},
                    CadenceCase{"a_long_stall_gives_one_of_each", {5000, 5001}, {5000}, {5000}},
                    CadenceCase{"clock_standing_still", {0, 0, 0}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressCadenceTest, SpeedIsAveragedFromTheStreamStart) {
  const SteadyTime start{seconds(7)};
  ProgressCadence cadence(start);
  ASSERT_TRUE(cadence.record_due(start + seconds(3)));  // resetting marks never moves the start
  // 1000 bytes over the 4 s since the start give 250; measured from the record at 3 s it would be
  // 1000.
  EXPECT_EQ(cadence.speed_at(start + seconds(4), 1000), 250u);
}

}  // namespace
}  // namespace cxa::install
