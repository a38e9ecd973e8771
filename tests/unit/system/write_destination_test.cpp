/*
 * Checks where a write to a path lands and what is left when the write fails. write_destination is
 * run over a table of file and link setups, each built in a freshly emptied folder, and must give
 * either the file to replace or an error. atomic_write is then made to fail by a lowered file-size
 * limit, which holds for the whole process and is put back before the results are judged.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"
#include "system/atomic_file.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(WriteDestination, ALinkToTheUsersOwnRegularFileLeadsToThatFileAndAnyOtherLinkIsRefused) {
  test::TempDir dir;
  const fs::path path = dir.path() / "codex" / "config.toml";
  const fs::path dotfile = dir.path() / "dotfiles" / "config.toml";
  const struct {
    const char* what;
    std::function<void()> make;
    std::optional<fs::path> destination;  // none: refused
  } cases[] = {
      {"no file yet", [] {}, path},
      {"a regular file", [&] { write_file(path, "a = 1\n"); }, path},
      {"a link to the user's own file",
       [&] {
         write_file(dotfile, "a = 1\n");
         fs::create_symlink(dotfile, path);
       },
       dotfile},
      {"a relative link through a linked folder",
       [&] {
         write_file(dotfile, "a = 1\n");
         fs::create_directory_symlink(dir.path() / "dotfiles", dir.path() / "dots");
         // A relative target counts from the link's own folder, so from codex this reaches dots in
         // the temporary root, which is itself a link to dotfiles.
         fs::create_symlink("../dots/config.toml", path);
       },
       dotfile},
      {"a link to a folder",
       [&] {
         fs::create_directories(dir.path() / "dotfiles");
         fs::create_symlink(dir.path() / "dotfiles", path);
       },
       std::nullopt},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", path); }, std::nullopt},
      {"a dangling link", [&] { fs::create_symlink(dotfile, path); }, std::nullopt},
      {"a link to another user's file",
       [&] {
         // Root gives a file away; anyone else links to one of root's.
         if (::geteuid() != 0) return fs::create_symlink("/etc/passwd", path);
         write_file(dotfile, "a = 1\n");
         // A group of -1 leaves the group as it is, so just the owner changes.
         ASSERT_EQ(::chown(dotfile.c_str(), 4242, static_cast<gid_t>(-1)), 0);
         fs::create_symlink(dotfile, path);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path());
    fs::create_directories(path.parent_path());
    c.make();
    const auto destination = write_destination(path);
    if (c.destination) {
      ASSERT_TRUE(destination) << destination.error().display_text();
      // The expected path is resolved too, since the temporary folder may itself be reached
      // through a link. The weak form also accepts the file that does not exist yet.
      EXPECT_EQ(*destination, fs::weakly_canonical(*c.destination));
    } else {
      ASSERT_FALSE(destination);
      EXPECT_EQ(destination.error().code(), "link_target_unsafe");
      // The message has to name the path that was asked for, not the place the link leads to.
      EXPECT_NE(destination.error().to_ui().message.find(path.string()), std::string::npos);
    }
  }
}

// A write that runs out of room reports the file being replaced, which is
// the name the user knows, not the temporary file beside it. The file-size
// limit stands in for a full disk.
TEST(AtomicWrite, AFailedWriteNamesTheTargetNotItsTemporaryFile) {
  test::TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  write_file(target, "old = 1\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with EFBIG instead.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowering just the soft limit lets an ordinary user raise it again afterwards. The 4096 bytes
  // written below cannot fit in 1024.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = atomic_write(target, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);

  // A fatal check returns from the test at once, so the limit and the handler have to be restored
  // before it.
  ASSERT_FALSE(written);
  const std::string detail = written.error().to_ui().detail.value_or("");
  EXPECT_NE(detail.find(target.string()), std::string::npos) << detail;
  EXPECT_EQ(detail.find(".tmp"), std::string::npos) << detail;
  EXPECT_EQ(read_file(target), "old = 1\n");
}

}  // namespace
}  // namespace cxa::system
