/*
 * Checks how a readable system version is derived: by parsing os-release text, by choosing among
 * candidate files, and by running sw_vers on macOS. The parser reports failure as an empty
 * optional, while the file lookup reports it as kUnknownOsVersion. The sw_vers cases run
 * os_version against a fake tool directory and expect the unknown text when standard output yields
 * nothing usable.
 */
#include "platform/os_version.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace cxa::platform {
namespace {

struct OsReleaseCase {
  // Also becomes the test's name suffix through the generator below, so it must be unique and made
  // of letters, digits and underscores.
  const char* name;
  std::string content;
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the type's namespace;
// failures then print the case name rather than the raw content.
void PrintTo(const OsReleaseCase& c, std::ostream* os) { *os << c.name; }

class OsReleaseTest : public testing::TestWithParam<OsReleaseCase> {};

// An empty or invalid UTF-8 PRETTY_NAME does not end the search: "" followed by VERSION_ID="22.04"
// gives 22.04. Keys must match in full, so XPRETTY_NAME and VERSION_ID_LIKE are ignored. White
// space inside the quotes is trimmed at both ends.
TEST_P(OsReleaseTest, PrefersPrettyNameThenVersionId) {
  EXPECT_EQ(os_release_version(GetParam().content), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsReleaseTest,
    testing::Values(
        OsReleaseCase{"debian",
                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                      "VERSION_ID=\"12\"\n",
                      "Debian GNU/Linux 12 (bookworm)"},
        OsReleaseCase{"version_id_only", "NAME=Fedora\nVERSION_ID=40\n", "40"},
        OsReleaseCase{"single_quotes", "PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        OsReleaseCase{"escapes_in_double_quotes", "PRETTY_NAME=\"My \\\"Distro\\\" \\$1\"\n",
                      "My \"Distro\" $1"},
        OsReleaseCase{"crlf_and_padding", "PRETTY_NAME=\"  Alpine 3.20 \"\r\n", "Alpine 3.20"},
        OsReleaseCase{"empty_pretty_name_falls_back", "PRETTY_NAME=\"\"\nVERSION_ID=\"22.04\"\n",
                      "22.04"},
        OsReleaseCase{"comments_and_lookalikes",
                      "# PRETTY_NAME=\"commented\"\nXPRETTY_NAME=x\nVERSION_ID_LIKE=9\n",
                      std::nullopt},
        OsReleaseCase{"invalid_utf8_skipped", "PRETTY_NAME=\"bad \xff\"\nVERSION_ID=7\n", "7"},
        OsReleaseCase{"empty_file", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OsVersionFromFiles, FallsBackToTheNextReadableFileThenToUnknown) {
  test::TempDir dir;
  const auto missing = dir.path() / "missing";
  const auto usr_lib = dir.path() / "os-release";
  test::write_file(usr_lib, "VERSION_ID=\"12\"\n");
  EXPECT_EQ(os_version_from_files({missing, usr_lib}), "12");

  const auto empty = dir.path() / "empty";
  // Readable but without either key, so the search ends here as unknown although the next file
  // would give 12.
  test::write_file(empty, "NAME=Something\n");
  EXPECT_EQ(os_version_from_files({empty, usr_lib}), kUnknownOsVersion)
      << "the first readable file decides";
  EXPECT_EQ(os_version_from_files({missing}), kUnknownOsVersion);
}

struct SwVersCase {
  const char* name;
  std::optional<test::FakeBehaviour> sw_vers;  // none: the tool is missing
  std::string expected;
};

void PrintTo(const SwVersCase& c, std::ostream* os) { *os << c.name; }

class SwVersTest : public testing::TestWithParam<SwVersCase> {};

TEST_P(SwVersTest, ReadsTheProductVersion) {
  test::TempDir dir;
  test::FakeBin bin(dir.path() / "bin");
  // Without a behaviour no script is added, which stands for a system lacking the tool.
  if (GetParam().sw_vers) bin.add("sw_vers", *GetParam().sw_vers);
  const PlatformConfig platform{
      .flavor = Flavor::macos, .bin_dir = bin.dir(), .applications_root = {}};

  EXPECT_EQ(test::run_task(os_version(platform)), GetParam().expected);
  if (GetParam().sw_vers) {
    EXPECT_EQ(bin.calls("sw_vers"), (test::FakeBin::Calls{{"-productVersion"}}));
  }
}

// Only standard output counts: " 15.0.1 " with exit status 3 still gives 15.0.1, whereas 14.5 on
// standard error gives the unknown text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwVersTest,
    testing::Values(SwVersCase{"version", test::FakeBehaviour{.out = "14.5\n"}, "14.5"},
                    SwVersCase{"failing_status_still_read",
                               test::FakeBehaviour{.out = " 15.0.1 \n", .exit_code = 3}, "15.0.1"},
                    SwVersCase{"white_space_only", test::FakeBehaviour{.out = " \n\t"}, "版本未知"},
                    SwVersCase{"error_output_only",
                               test::FakeBehaviour{.err = "14.5\n", .exit_code = 1}, "版本未知"},
                    SwVersCase{"invalid_utf8", test::FakeBehaviour{.out = "14.\xff\n"}, "版本未知"},
                    SwVersCase{"missing_tool", std::nullopt, "版本未知"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::platform
