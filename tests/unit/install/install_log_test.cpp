/*
 * Checks the installer's log and the directories it works in. The log tests go from file name and
 * line format to appending, where a line reaches disk whole or is dropped without an error to the
 * caller. They share one fixed local time, so expected text can be written out literally. The
 * workspace tests first check how the root is chosen from plain values, then let
 * install_workspace() take those values from a Context and create the directories.
 */
#include "install/install_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "install/workspace.hpp"
#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

// 2026-08-03 14:05:09 in local time, whatever the machine's zone.
std::chrono::system_clock::time_point local_moment() {
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  // Months count from zero in std::tm, so 7 is August.
  parts.tm_mon = 7;
  parts.tm_mday = 3;
  parts.tm_hour = 14;
  parts.tm_min = 5;
  parts.tm_sec = 9;
  // A negative value makes mktime work out whether daylight saving applies; a fixed 0 or 1 could
  // shift the hour in some zones.
  parts.tm_isdst = -1;
  // The extra 987 ms shows that formatting cuts the fraction off: the expected second stays 09 and
  // is not rounded to 10.
  return std::chrono::system_clock::from_time_t(std::mktime(&parts)) +
         std::chrono::milliseconds(987);
}

TEST(InstallLogTest, FileNameCarriesTheLocalStartTime) {
  EXPECT_EQ(install_log_file_name(local_moment()), "install-20260803-140509.log");
}

TEST(InstallLogTest, LineIsTimeStampedRedactedAndOneLine) {
  EXPECT_EQ(format_log_line(local_moment(), "准备下载：codex-mac-arm64"),
            "[2026-08-03 14:05:09] 准备下载：codex-mac-arm64\n");
  // Two rules meet here: the key-like word is replaced by the marker, and a run of white space
  // becomes one space. The two spaces before "sent" shrink to one, and so does the newline with
  // its tab, which keeps the entry on a single line.
  EXPECT_EQ(format_log_line(local_moment(), "key sk-0123456789abcdefghij  sent\n\tagain"),
            "[2026-08-03 14:05:09] key [已脱敏] sent again\n");
}

TEST(InstallLogTest, AppendsLinesAndCreatesMissingParents) {
  test::TempDir dir;
  // Neither "a" nor "b" exists yet, so the first append has to create both; the second must add to
  // the file and not replace it.
  const fs::path log = dir.path() / "a" / "b" / "install.log";
  append_log_line(log, "one", local_moment());
  append_log_line(log, "two", local_moment());
  EXPECT_EQ(test::read_file(log), "[2026-08-03 14:05:09] one\n[2026-08-03 14:05:09] two\n");
}

TEST(InstallLogTest, NewFileGetsModeSixSixSixBeforeTheUmask) {
  test::TempDir dir;
  // The umask belongs to the whole process, so it is set to a known value and put back right after
  // the append. With 022, mode 0666 becomes 0644, the four permission bits expected below.
  const mode_t previous = ::umask(022);
  append_log_line(dir.path() / "install.log", "line", local_moment());
  ::umask(previous);
  const auto perms = fs::status(dir.path() / "install.log").permissions();
  EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                       fs::perms::others_read);
}

TEST(InstallLogTest, ConcurrentWritersNeverInterleaveLines) {
  test::TempDir dir;
  const fs::path log = dir.path() / "install.log";
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  // The long filler gives a torn write plenty of room to show: a line cut or mixed at some point
  // no longer has exactly 300 x characters in a row.
  const std::string filler(300, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t. The rest is
    // captured by reference, which holds since the threads are joined before those locals end.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        append_log_line(log, "writer " + std::to_string(t) + " " + filler, local_moment());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  std::istringstream text(test::read_file(log));
  // regex_match has to cover the entire line, so two lines run together fail as well as a broken
  // one.
  const std::regex whole_line(R"(\[2026-08-03 14:05:09\] writer [0-7] x{300})");
  int count = 0;
  for (std::string line; std::getline(text, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, whole_line)) << line;
  }
  // 8 writers with 200 lines make 1600; a lower count means lines were lost although the remaining
  // ones look whole.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(InstallLogTest, UnwritableLogIsDroppedSilently) {
  test::TempDir dir;
  // A directory where the file should be: open fails; the caller carries on.
  fs::create_directories(dir.path() / "install.log");
  // There is no result to check: the test passes this point if the call returns without throwing.
  append_log_line(dir.path() / "install.log", "lost", local_moment());
  // A parent that is a file: the directory chain cannot be made.
  test::write_file(dir.path() / "file", "x");
  append_log_line(dir.path() / "file" / "install.log", "lost", local_moment());
  EXPECT_EQ(test::read_file(dir.path() / "file"), "x");
}

TEST(InstallLogTest, ALinkPlantedAtTheLogNameIsNotFollowed) {
  test::TempDir dir;
  test::write_file(dir.path() / "outside.txt", "mine\n");
  fs::create_symlink(dir.path() / "outside.txt", dir.path() / "install.log");
  // The second link points to a file that does not exist. An open that followed it with permission
  // to create would make nowhere.txt, which the last check rules out.
  fs::create_symlink(dir.path() / "nowhere.txt", dir.path() / "dangling.log");
  append_log_line(dir.path() / "install.log", "line", local_moment());
  append_log_line(dir.path() / "dangling.log", "line", local_moment());
  EXPECT_EQ(test::read_file(dir.path() / "outside.txt"), "mine\n");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere.txt"));
}

// One choice of root: the two optional inputs and the path they must lead to. The name becomes the
// test's suffix.
struct RootCase {
  const char* name;
  std::optional<fs::path> app_data;
  std::optional<fs::path> home;
  fs::path expected;
};

class WorkspaceRootTest : public testing::TestWithParam<RootCase> {};

TEST_P(WorkspaceRootTest, FallsBackInOrder) {
  EXPECT_EQ(workspace_root(GetParam().app_data, GetParam().home), GetParam().expected);
}

// The data directory is used as it is, the home directory gets ".codex/installer" appended, and
// with neither the root is the relative path "installer". An empty data directory must act like a
// missing one, or it would hide the home directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceRootTest,
    testing::Values(RootCase{"data_dir_itself", "/d/bond.brelk.codex-installer", "/h",
                             "/d/bond.brelk.codex-installer"},
                    RootCase{"codex_home_installer", std::nullopt, "/h", "/h/.codex/installer"},
                    RootCase{"empty_data_dir_counts_as_none", fs::path(), "/h",
                             "/h/.codex/installer"},
                    RootCase{"relative_installer", std::nullopt, std::nullopt, "installer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkspaceTest, CreatesBothDirectoriesUnderTheRoot) {
  test::TempDir dir;
  Context ctx;
  ctx.app_data_dir = [&]() -> std::optional<fs::path> { return dir.path() / "data"; };
  // With no home to fall back on, the paths below can come from the data directory alone.
  ctx.home_dir = []() -> std::optional<fs::path> { return std::nullopt; };
  const auto workspace = install_workspace(ctx);
  ASSERT_TRUE(workspace) << workspace.error().display_text();
  EXPECT_EQ(workspace->installers_dir, dir.path() / "data" / "installers");
  EXPECT_EQ(workspace->logs_dir, dir.path() / "data" / "logs");
  EXPECT_TRUE(fs::is_directory(workspace->installers_dir));
  EXPECT_TRUE(fs::is_directory(workspace->logs_dir));
}

TEST(WorkspaceTest, WithoutDataDirectoryUsesTheCodexHome) {
  test::TempDir dir;
  Context ctx;
  ctx.app_data_dir = []() -> std::optional<fs::path> { return std::nullopt; };
  ctx.home_dir = [&]() -> std::optional<fs::path> { return dir.path(); };
  const auto workspace = install_workspace(ctx);
  ASSERT_TRUE(workspace);
  // The root already ends in "installer"; "installers" is the subdirectory for packages below it.
  EXPECT_EQ(workspace->installers_dir, dir.path() / ".codex" / "installer" / "installers");
  EXPECT_TRUE(fs::is_directory(dir.path() / ".codex" / "installer" / "logs"));
}

TEST(WorkspaceTest, BlockedDirectoryIsAFileError) {
  test::TempDir dir;
  // A plain file sits where the root directory belongs, so nothing can be created beneath it.
  test::write_file(dir.path() / "data", "not a directory");
  Context ctx;
  ctx.app_data_dir = [&]() -> std::optional<fs::path> { return dir.path() / "data"; };
  const auto workspace = install_workspace(ctx);
  ASSERT_FALSE(workspace);
  EXPECT_EQ(workspace.error().code(), "file_error");
}

}  // namespace
}  // namespace cxa::install
