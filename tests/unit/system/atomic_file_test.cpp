/*
 * Runs atomic_write, atomic_move and tighten_user_permissions on real files in temporary
 * directories. Beyond content, the tests look at the mode of the result, at the error code, and at
 * the number of entries left in the directory, which is how a forgotten temporary file would show.
 * Several failure cases also check that what was there before the call is still there.
 */
#include "system/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/file_mode.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using testing::permission_bits;

// Counts direct entries, dot files included, so a hidden temporary file is seen too. The empty
// braces are the end iterator.
std::size_t entry_count(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(AtomicWrite, ReplacesContentAndLeavesMode600WithNoTemporaryFileBehind) {
  test::TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  write_file(target, "old = 1\n");
  // Starts from 0644, so that 0600 afterwards cannot be the old mode carried over.
  fs::permissions(target, fs::perms(0644));

  ASSERT_TRUE(system::atomic_write(target, "new = 2\n"));

  EXPECT_EQ(read_file(target), "new = 2\n");
  EXPECT_EQ(permission_bits(target), 0600u);
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(AtomicWrite, CreatesTheMissingDirectoryChain) {
  test::TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "c" / "models.json";
  ASSERT_TRUE(system::atomic_write(target, "{}"));
  EXPECT_EQ(read_file(target), "{}");
}

TEST(AtomicWrite, WritesEmptyAndBinaryContentExactly) {
  test::TempDir dir;
  // The length is given because the second byte is NUL; without it the string would end after one
  // byte.
  const std::string binary("a\0b\r\n\xff\xfe", 7);
  // All three go to the same name: nothing, then 7 bytes, then 1 MiB, so the later two replace an
  // existing file.
  for (const std::string& bytes : {std::string(), binary, std::string(1 << 20, 'x')}) {
    ASSERT_TRUE(system::atomic_write(dir.path() / "f", bytes));
    EXPECT_EQ(read_file(dir.path() / "f"), bytes);
  }
}

TEST(AtomicWrite, RefusesAPathWithoutParent) {
  for (const char* path : {"", "/"}) {
    const auto result = system::atomic_write(path, "x");
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().code(), "invalid_path");
    EXPECT_EQ(result.error().to_ui().message, "目标路径不安全。");
  }
}

TEST(AtomicWrite, FailureLeavesTargetUnchangedAndNoTemporaryFile) {
  test::TempDir dir;
  // The target is a non-empty directory: the final rename must fail.
  const fs::path target = dir.path() / "config.toml";
  write_file(target / "inside", "keep");
  const auto result = system::atomic_write(target, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(read_file(target / "inside"), "keep");
  // Just the config.toml directory; a leftover temporary file would make it 2.
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(AtomicWrite, UnwritableDirectoryIsAFileError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  test::TempDir dir;
  write_file(dir.path() / "locked" / "config.toml", "old");
  // Without the write bit, no entry can be created or renamed in the folder.
  fs::permissions(dir.path() / "locked", fs::perms(0500));
  const auto result = system::atomic_write(dir.path() / "locked" / "config.toml", "new");
  // Restored before the assertions, since a failed ASSERT leaves the test at once and the folder's
  // content has to stay removable.
  fs::permissions(dir.path() / "locked", fs::perms(0700));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(read_file(dir.path() / "locked" / "config.toml"), "old");
}

TEST(AtomicWrite, ReplacesASymbolicLinkItselfNotItsTarget) {
  test::TempDir dir;
  write_file(dir.path() / "elsewhere.toml", "linked");
  fs::create_symlink(dir.path() / "elsewhere.toml", dir.path() / "config.toml");
  // Renaming over a link replaces the link's own name; writing through it would have changed
  // elsewhere.toml.
  ASSERT_TRUE(system::atomic_write(dir.path() / "config.toml", "new"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "config.toml"));
  EXPECT_EQ(read_file(dir.path() / "config.toml"), "new");
  EXPECT_EQ(read_file(dir.path() / "elsewhere.toml"), "linked");
}

TEST(AtomicMove, RenamesWithinOneVolumeAndCreatesParents) {
  test::TempDir dir;
  write_file(dir.path() / "a.download", "payload");
  ASSERT_TRUE(system::atomic_move(dir.path() / "a.download", dir.path() / "x" / "y" / "a.dmg"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.download"));
  EXPECT_EQ(read_file(dir.path() / "x" / "y" / "a.dmg"), "payload");
}

TEST(AtomicMove, ReplacesAnExistingTarget) {
  test::TempDir dir;
  write_file(dir.path() / "from", "new");
  write_file(dir.path() / "to", "old");
  ASSERT_TRUE(system::atomic_move(dir.path() / "from", dir.path() / "to"));
  EXPECT_EQ(read_file(dir.path() / "to"), "new");
}

TEST(AtomicMove, AcrossVolumesCopiesKeepsModeAndDeletesTheSource) {
  const fs::path other_volume = "/dev/shm";
  struct stat a {};
  struct stat b {};
  test::TempDir here;
  // A rename cannot cross file systems, so a copy is needed only when st_dev differs; on a single
  // volume this test would prove nothing.
  if (::stat(other_volume.c_str(), &a) != 0 || ::stat(here.path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume to move across";
  }
  // TMPDIR is changed only while this directory is made; the guard ends with the lambda.
  const test::TempDir there = [&] {
    const test::ScopedEnv tmpdir("TMPDIR", other_volume.string());
    return test::TempDir();
  }();
  const std::string payload(3 << 20, 'z');
  write_file(there.path() / "pkg.download", payload);
  // 0640 differs from the 0600 that atomic_write leaves, so the check below shows that the mode
  // came from the source.
  fs::permissions(there.path() / "pkg.download", fs::perms(0640));

  ASSERT_TRUE(system::atomic_move(there.path() / "pkg.download", here.path() / "pkg.dmg"));

  EXPECT_FALSE(fs::exists(there.path() / "pkg.download"));
  EXPECT_EQ(read_file(here.path() / "pkg.dmg"), payload);
  EXPECT_EQ(permission_bits(here.path() / "pkg.dmg"), 0640u);
  // No partial copy may remain beside pkg.dmg.
  EXPECT_EQ(entry_count(here.path()), 1u);
}

TEST(AtomicMove, MissingSourceIsAFileErrorAndRootTargetIsInvalid) {
  test::TempDir dir;
  const auto missing = system::atomic_move(dir.path() / "nothing", dir.path() / "target");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "file_error");
  // A failed move must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(dir.path() / "target"));

  write_file(dir.path() / "src", "x");
  const auto root = system::atomic_move(dir.path() / "src", "/");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().code(), "invalid_path");
  // A refused move has to leave the source in place.
  EXPECT_TRUE(fs::exists(dir.path() / "src"));
}

TEST(TightenUserPermissions, SetsOwnerReadWriteOnly) {
  test::TempDir dir;
  write_file(dir.path() / "f", "x");
  // The owner's execute bit has to go as well: 0777 becomes 0600, not 0700.
  fs::permissions(dir.path() / "f", fs::perms(0777));
  ASSERT_TRUE(system::tighten_user_permissions(dir.path() / "f"));
  EXPECT_EQ(permission_bits(dir.path() / "f"), 0600u);
}

TEST(TightenUserPermissions, MissingFileIsAFileError) {
  test::TempDir dir;
  const auto result = system::tighten_user_permissions(dir.path() / "missing");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
}

}  // namespace
}  // namespace cxa::codexconfig
