#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "core/display_text.hpp"
#include "core/local_time.hpp"
#include "core/settings.hpp"

namespace cxa {
namespace {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

std::chrono::system_clock::time_point at(std::int64_t seconds, std::int64_t nanos) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

struct Rfc3339Case {
  const char* zone;
  std::int64_t seconds;
  std::int64_t nanos;
  const char* expected;
};

class Rfc3339Test : public testing::TestWithParam<Rfc3339Case> {};

TEST_P(Rfc3339Test, UsesTheLocalOffsetAndTheShortestExactFraction) {
  const ScopedTimeZone zone(GetParam().zone);
  EXPECT_EQ(rfc3339_local(at(GetParam().seconds, GetParam().nanos)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc3339Test,
    testing::Values(Rfc3339Case{"UTC", 1765800000, 0, "2025-12-15T12:00:00+00:00"},
                    Rfc3339Case{"Asia/Shanghai", 1765800000, 0, "2025-12-15T20:00:00+08:00"},
                    Rfc3339Case{"America/St_Johns", 1765800000, 0, "2025-12-15T08:30:00-03:30"},
                    Rfc3339Case{"UTC", 1765800000, 500'000'000, "2025-12-15T12:00:00.500+00:00"},
                    Rfc3339Case{"UTC", 1765800000, 123'456'000, "2025-12-15T12:00:00.123456+00:00"},
                    Rfc3339Case{"UTC", 1765800000, 1, "2025-12-15T12:00:00.000000001+00:00"}));

TEST(LocalTimeTest, FormatsLogAndFileNameStamps) {
  const ScopedTimeZone zone("Asia/Shanghai");
  EXPECT_EQ(format_local_time(at(1765800000, 0), "%Y%m%d-%H%M%S"), "20251215-200000");
  EXPECT_EQ(format_local_time(at(1765800000, 0), "%Y-%m-%d %H:%M:%S"), "2025-12-15 20:00:00");
}

struct DisplayCase {
  const char* name;
  std::string bytes;
  std::string expected;
  bool valid;
};

class DisplayTextTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, ReplacesEachMaximalInvalidSequence) {
  EXPECT_EQ(to_display_text(GetParam().bytes), GetParam().expected);
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayTextTest,
    testing::Values(DisplayCase{"ascii", "/home/a/.codex", "/home/a/.codex", true},
                    DisplayCase{"chinese", "/home/用户", "/home/用户", true},
                    DisplayCase{"lone_continuation", "a\x80z", "a\uFFFDz", false},
                    DisplayCase{"truncated_three_byte", "a\xE4\xB8", "a\uFFFD", false},
                    DisplayCase{"overlong", "\xC0\xAF", "\uFFFD\uFFFD", false},
                    DisplayCase{"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},
                    DisplayCase{"beyond_max", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD",
                                false},
                    DisplayCase{"latin1_name", "caf\xE9.txt", "caf\uFFFD.txt", false}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST(SettingsTest, CompiledInHostsCoverEveryEndpoint) {
  const Settings s = default_settings();
  EXPECT_EQ(s.allowed_hosts.size(), 7U);
  for (const std::string* url :
       {&s.deepseek_api_base_url, &s.deepseek_setup_script_url, &s.deepseek_console_url,
        &s.newapi_base_url, &s.package_server_base_url, &s.codex_package_mirror_url}) {
    const std::string origin = url_origin(*url);
    ASSERT_TRUE(origin.starts_with("https://")) << *url;
    const std::string host = origin.substr(8);
    EXPECT_NE(std::find(s.allowed_hosts.begin(), s.allowed_hosts.end(), host),
              s.allowed_hosts.end())
        << host;
  }
  EXPECT_TRUE(s.deepseek_api_base_url.ends_with("/"));
  EXPECT_FALSE(s.newapi_base_url.ends_with("/"));
  EXPECT_TRUE(s.deepseek_setup_script_url.ends_with("/api-docs/codex-deepseek-setup.sh"));
  EXPECT_TRUE(s.codex_package_mirror_url.ends_with("/latest/mac-arm64"));
}

TEST(SettingsTest, UrlOriginKeepsSchemeHostAndPortOnly) {
  EXPECT_EQ(url_origin("https://api.deepseek.com/"), "https://api.deepseek.com");
  EXPECT_EQ(url_origin("https://127.0.0.1:8443/api-docs/x.sh"), "https://127.0.0.1:8443");
  EXPECT_EQ(url_origin("https://relay.example?x#y"), "https://relay.example");
  EXPECT_EQ(url_origin("not a url"), "");
}

}  // namespace
}  // namespace cxa
