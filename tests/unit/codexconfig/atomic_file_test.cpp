/*
 * Exercises atomic_write, atomic_move and tighten_user_permissions on real files in scratch
 * directories. The rule behind most cases is that a target holds either its old content or the
 * whole new one, and that no temporary file stays beside it. Failures are told apart by code:
 * invalid_path for a target that cannot name a file, file_error when the file system refuses.
 */
#include "codexconfig/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch_dir.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using testing::permission_bits;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// Counts direct entries only, hidden ones included, so a leftover temporary file is seen whatever
// its name. The empty braces make the end iterator.
std::size_t entry_count(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(AtomicWrite, ReplacesContentAndLeavesMode600WithNoTemporaryFileBehind) {
  ScratchDir dir;
  const fs::path target = dir / "config.toml";
  write_bytes(target, "old = 1\n");
  // Starts from a wider mode, so the 0600 below must come from the write and not from the old
  // file.
  fs::permissions(target, fs::perms(0644));

  ASSERT_TRUE(atomic_write(target, "new = 2\n"));

  EXPECT_EQ(read_bytes(target), "new = 2\n");
  EXPECT_EQ(permission_bits(target), 0600u);
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(AtomicWrite, CreatesTheMissingDirectoryChain) {
  ScratchDir dir;
  const fs::path target = dir / "a" / "b" / "c" / "models.json";
  ASSERT_TRUE(atomic_write(target, "{}"));
  EXPECT_EQ(read_bytes(target), "{}");
}

TEST(AtomicWrite, WritesEmptyAndBinaryContentExactly) {
  ScratchDir dir;
  // The length is given because the text holds a zero byte. Without it the string would end after
  // "a".
  const std::string binary("a\0b\r\n\xff\xfe", 7);
  for (const std::string& bytes : {std::string(), binary, std::string(1 << 20, 'x')}) {
    ASSERT_TRUE(atomic_write(dir / "f", bytes));
    EXPECT_EQ(read_bytes(dir / "f"), bytes);
  }
}

// An empty path has no parent, and "/" has no file name and is its own parent.
TEST(AtomicWrite, RefusesAPathWithoutParent) {
  for (const char* path : {"", "/"}) {
    const auto result = atomic_write(path, "x");
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().code(), "invalid_path");
    EXPECT_EQ(result.error().to_ui().message, "目标路径不安全。");
  }
}

TEST(AtomicWrite, FailureLeavesTargetUnchangedAndNoTemporaryFile) {
  ScratchDir dir;
  // The target is a non-empty directory: the final rename must fail.
  const fs::path target = dir / "config.toml";
  // Writing a file inside turns config.toml into a directory.
  write_bytes(target / "inside", "keep");
  const auto result = atomic_write(target, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(read_bytes(target / "inside"), "keep");
  // The one entry is the directory itself, so a temporary file made next to it must have been
  // removed.
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(AtomicWrite, UnwritableDirectoryIsAFileError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  ScratchDir dir;
  write_bytes(dir / "locked" / "config.toml", "old");
  // Without the write bit no new entry can be created in the directory, though the old file can
  // still be read.
  fs::permissions(dir / "locked", fs::perms(0500));
  const auto result = atomic_write(dir / "locked" / "config.toml", "new");
  // Restored before the first assertion, because a failed ASSERT leaves the test at once and the
  // scratch directory could then not be cleaned up.
  fs::permissions(dir / "locked", fs::perms(0700));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(read_bytes(dir / "locked" / "config.toml"), "old");
}

TEST(AtomicWrite, ReplacesASymbolicLinkItselfNotItsTarget) {
  ScratchDir dir;
  write_bytes(dir / "elsewhere.toml", "linked");
  // Replacing the link's own directory entry turns it into a plain file, and the file it pointed
  // to keeps its bytes.
  fs::create_symlink(dir / "elsewhere.toml", dir / "config.toml");
  ASSERT_TRUE(atomic_write(dir / "config.toml", "new"));
  EXPECT_FALSE(fs::is_symlink(dir / "config.toml"));
  EXPECT_EQ(read_bytes(dir / "config.toml"), "new");
  EXPECT_EQ(read_bytes(dir / "elsewhere.toml"), "linked");
}

TEST(AtomicMove, RenamesWithinOneVolumeAndCreatesParents) {
  ScratchDir dir;
  write_bytes(dir / "a.download", "payload");
  ASSERT_TRUE(atomic_move(dir / "a.download", dir / "x" / "y" / "a.dmg"));
  EXPECT_FALSE(fs::exists(dir / "a.download"));
  EXPECT_EQ(read_bytes(dir / "x" / "y" / "a.dmg"), "payload");
}

TEST(AtomicMove, ReplacesAnExistingTarget) {
  ScratchDir dir;
  write_bytes(dir / "from", "new");
  write_bytes(dir / "to", "old");
  ASSERT_TRUE(atomic_move(dir / "from", dir / "to"));
  EXPECT_EQ(read_bytes(dir / "to"), "new");
}

TEST(AtomicMove, AcrossVolumesCopiesKeepsModeAndDeletesTheSource) {
  const fs::path other_volume = "/dev/shm";
  struct stat a {};
  struct stat b {};
  ScratchDir here;
  // Equal device numbers mean one file system, where a plain rename is enough and the copying path
  // would not be tested.
  if (::stat(other_volume.c_str(), &a) != 0 || ::stat(here.path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume to move across";
  }
  ScratchDir there(other_volume);
  const std::string payload(3 << 20, 'z');
  write_bytes(there / "pkg.download", payload);
  // 0640 differs from the 0600 that atomic_write leaves, so finding it on the target shows that
  // the mode was taken from the source.
  fs::permissions(there / "pkg.download", fs::perms(0640));

  ASSERT_TRUE(atomic_move(there / "pkg.download", here / "pkg.dmg"));

  EXPECT_FALSE(fs::exists(there / "pkg.download"));
  EXPECT_EQ(read_bytes(here / "pkg.dmg"), payload);
  EXPECT_EQ(permission_bits(here / "pkg.dmg"), 0640u);
  EXPECT_EQ(entry_count(here.path()), 1u);
}

TEST(AtomicMove, MissingSourceIsAFileErrorAndRootTargetIsInvalid) {
  ScratchDir dir;
  const auto missing = atomic_move(dir / "nothing", dir / "target");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "file_error");
  EXPECT_FALSE(fs::exists(dir / "target"));

  write_bytes(dir / "src", "x");
  // A refused target must leave the source where it was, since a move that deleted it would lose
  // the only copy.
  const auto root = atomic_move(dir / "src", "/");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().code(), "invalid_path");
  EXPECT_TRUE(fs::exists(dir / "src"));
}

// Going from 0777 to 0600 drops the owner's execute bit as well as the rights of group and others.
TEST(TightenUserPermissions, SetsOwnerReadWriteOnly) {
  ScratchDir dir;
  write_bytes(dir / "f", "x");
  fs::permissions(dir / "f", fs::perms(0777));
  ASSERT_TRUE(tighten_user_permissions(dir / "f"));
  EXPECT_EQ(permission_bits(dir / "f"), 0600u);
}

TEST(TightenUserPermissions, MissingFileIsAFileError) {
  ScratchDir dir;
  const auto result = tighten_user_permissions(dir / "missing");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
}

}  // namespace
}  // namespace cxa::codexconfig
