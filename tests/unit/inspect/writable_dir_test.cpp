/*
 * Tests ensure_writable_dir on real directories in a temporary folder. A table of arrangements
 * covers missing, blocked and already used paths: each case prepares the folder, the shared test
 * body runs the probe, and the outcome is compared with the expected answer. Two separate tests
 * cover a symbolic link at the probe name and a directory without write permission, which need
 * more setup than the table allows.
 */
#include "inspect/writable_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"

namespace cxa::inspect {
namespace {

namespace fs = std::filesystem;

struct ProbeCase {
  // Also becomes the suffix of the generated test name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  // Prepares `root`; answers the directory to probe.
  std::function<fs::path(const fs::path& root)> arrange;
  bool writable;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class EnsureWritableDirTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(EnsureWritableDirTest, CreatesProvesAndCleansUp) {
  test::TempDir root;
  const fs::path dir = GetParam().arrange(root.path());
  const auto result = ensure_writable_dir(dir);
  if (GetParam().writable) {
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_TRUE(fs::is_directory(dir));
    // symlink_status does not follow links, so even a dangling link left at the probe name would
    // count as existing and fail the test.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / kWriteProbeName)));
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "file_error");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnsureWritableDirTest,
    testing::Values(ProbeCase{"missing_with_parents",
                              [](const fs::path& r) { return r / "a/b/.codex"; }, true},
                    ProbeCase{"existing_with_stale_probe",
                              [](const fs::path& r) {
                                // A probe file left by an earlier run must not block the check,
                                // and it has to be gone afterwards too.
                                test::write_file(r / ".codex" / kWriteProbeName, "left over");
                                return r / ".codex";
                              },
                              true},
                    ProbeCase{"a_regular_file",
                              [](const fs::path& r) {
                                test::write_file(r / ".codex", "not a directory");
                                return r / ".codex";
                              },
                              false},
                    ProbeCase{"parent_is_a_file",
                              [](const fs::path& r) {
                                test::write_file(r / "home", "x");
                                return r / "home/.codex";
                              },
                              false},
                    ProbeCase{"probe_name_taken_by_a_directory",
                              [](const fs::path& r) {
                                // Unlike a stale file, a directory at the probe name makes the
                                // call fail, even though it is empty.
                                fs::create_directories(r / ".codex" / kWriteProbeName);
                                return r / ".codex";
                              },
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnsureWritableDir, NeverWritesThroughALinkAtTheProbeName) {
  test::TempDir root;
  const fs::path victim = root.path() / "config.toml";
  test::write_file(victim, "model = \"keep me\"\n");
  fs::create_directories(root.path() / ".codex");
  // The link leads out of the probed directory to a file with content. The call has to refuse, and
  // the content must stay as it was, which rules out opening the link for writing.
  fs::create_symlink(victim, root.path() / ".codex" / kWriteProbeName);

  EXPECT_FALSE(ensure_writable_dir(root.path() / ".codex"));
  EXPECT_EQ(test::read_file(victim), "model = \"keep me\"\n");
}

TEST(EnsureWritableDir, ReadOnlyDirectoryIsNotWritable) {
  test::TempDir root;
  const fs::path dir = root.path() / ".codex";
  fs::create_directories(dir);
  // Lets other users pass through the temporary folder; the child below runs as a different user
  // and must get as far as the read-only directory itself.
  fs::permissions(root.path(), fs::perms(0755));
  fs::permissions(dir, fs::perms(0555));
  // An ordinary user can be tested directly. As root, the child gives up its group before its
  // user, because after setuid it would no longer be allowed to change the group. It exits with 2
  // if the switch fails, 0 if the directory counts as writable and 3 if it is refused, so only a
  // real refusal passes. The parent keeps its own rights.
  if (::geteuid() != 0) {
    const auto result = ensure_writable_dir(dir);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "file_error");
    return;
  }
  // Permission bits do not bind root; probe as "nobody" in a child process.
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
        std::_Exit(ensure_writable_dir(dir) ? 0 : 3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace cxa::inspect
