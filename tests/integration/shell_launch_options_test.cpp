// The window's command line: the automation switch, the test options that
// count only beside it, and when an installed copy may be driven.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/launch_options.hpp"

namespace cxa::shell {
namespace {

// A row states only what differs from a plain start: an omitted field expects its option to be off
// or absent. When `ok` is false the remaining fields are not compared.
struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  bool automation = false;
  bool macos_target = false;
  std::optional<std::string> settings_file = std::nullopt;
};

TEST(LaunchOptions, TakeTheTestOptionsOnlyBesideAutomation) {
  const ParseCase cases[] = {
      {{}, true},
      {{"--automation"}, true, true},
      {{"--automation", "--settings", "/t/s.json", "--target", "macos-arm64"},
       true,
       true,
       true,
       "/t/s.json"},
      {{"--settings", "/t/s.json", "--automation"}, true, true, false, "/t/s.json"},
      // Stand-in endpoints without the switch: a shipped window never takes them.
      {{"--settings", "/t/s.json"}, false},
      {{"--platform-bin", "/t/bin"}, false},
      {{"--target", "macos-arm64"}, false},
      {{"--automation", "--target", "windows"}, false},
      {{"--automation", "--settings"}, false},
      {{"--automation", "--verbose"}, false},
      {{"https://example.com/"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const auto parsed = parse_launch_options(c.args);
    // A wrong outcome ends the whole test here, because the lines below read either the error or
    // the parsed value, and only one of them exists.
    ASSERT_EQ(parsed.has_value(), c.ok) << shown;
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty()) << shown;
      continue;
    }
    EXPECT_EQ(parsed->automation, c.automation) << shown;
    EXPECT_EQ(parsed->macos_target, c.macos_target) << shown;
    // The path is turned into text inside the optional, so one comparison covers both cases: no
    // file matches `nullopt`, and a file must match by its exact text.
    EXPECT_EQ(parsed->settings_file.transform([](const auto& file) { return file.string(); }),
              c.settings_file)
        << shown;
  }
}

TEST(LaunchOptions, PlatformFolderIsMadeAbsolute) {
  const auto parsed = parse_launch_options({"--automation", "--platform-bin", "fake/bin"});
  ASSERT_TRUE(parsed.has_value());
  // A missing folder becomes an empty path, which is not absolute, so it fails the next check
  // instead of being dereferenced.
  const std::filesystem::path bin = parsed->platform_bin.value_or(std::filesystem::path());
  EXPECT_TRUE(bin.is_absolute()) << bin;
  EXPECT_EQ(bin.filename(), "bin");
}

struct RefusalCase {
  bool in_build_tree;
  const char* env;
  bool refused;
};

// Inside the build tree the variable is ignored, so even "0" passes. Elsewhere only exactly "1"
// passes: unset, empty, "yes" and "1 " with its trailing space are all refused.
TEST(AutomationRefusal, AnInstalledCopyNeedsTheTestVariable) {
  const RefusalCase cases[] = {
      {true, nullptr, false}, {true, "0", false}, {false, "1", false},  {false, nullptr, true},
      {false, "", true},      {false, "0", true}, {false, "yes", true}, {false, "1 ", true},
  };
  for (const auto& c : cases) {
    const auto refusal = automation_refusal(c.in_build_tree, c.env);
    EXPECT_EQ(refusal.has_value(), c.refused)
        << c.in_build_tree << " " << (c.env != nullptr ? c.env : "(unset)");
    if (refusal) {
      // The refusal has to tell the reader which setting would lift it, name and value together.
      EXPECT_NE(refusal->find(std::string(kAutomationTestEnv) + "=1"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace cxa::shell
