#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace cxa {
namespace {

struct StallSettingCase {
  const char* name;
  const char* file;
  std::optional<long> stall_ms;  // none: the file is refused
};

class DownloadStallSettingTest : public testing::TestWithParam<StallSettingCase> {};

TEST_P(DownloadStallSettingTest, ReadsThePositiveMillisecondsUpToTheDownloadsTotalLimit) {
  const test::TempDir dir;
  const auto file = dir.path() / "settings.json";
  test::write_file(file, GetParam().file);
  const Result<Settings> settings = load_settings_overrides(file, default_settings());
  if (!GetParam().stall_ms) {
    ASSERT_FALSE(settings);
    EXPECT_NE(settings.error().display_text().find("downloadStallMs"), std::string::npos);
    return;
  }
  ASSERT_TRUE(settings) << settings.error().display_text();
  EXPECT_EQ(settings->download_stall, std::chrono::milliseconds(*GetParam().stall_ms));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DownloadStallSettingTest,
    testing::Values(
        StallSettingCase{"absent", "{}", 60'000},
        StallSettingCase{"two_seconds", R"({"downloadStallMs": 2000})", 2'000},
        StallSettingCase{"the_total_limit", R"({"downloadStallMs": 1800000})", 1'800'000},
        StallSettingCase{"zero", R"({"downloadStallMs": 0})", std::nullopt},
        StallSettingCase{"negative", R"({"downloadStallMs": -5})", std::nullopt},
        StallSettingCase{"past_the_total", R"({"downloadStallMs": 1800001})", std::nullopt},
        StallSettingCase{"text", R"({"downloadStallMs": "2000"})", std::nullopt}),
    [](const testing::TestParamInfo<StallSettingCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace cxa
