#include "system/file_status.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <variant>

#include "support/temp_dir.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// A missing name and a name under something that is not a folder are both
// "not there" to a caller that only asks for a kind, but they are different
// faults: the errno stays in the error, and the error names the path.
TEST(FileKind, TellsKindsApartAndKeepsTheErrnoOfWhatIsNotThere) {
  test::TempDir dir;
  const fs::path path = dir.path() / "entry";
  const struct {
    const char* what;
    std::function<void()> make;
    fs::path asked;
    std::variant<FileKind, int> followed;  // kind, or errno
    std::variant<FileKind, int> itself;
  } cases[] = {
      {"a regular file", [&] { write_file(path, "a"); }, path, FileKind::regular,
       FileKind::regular},
      {"a folder", [&] { fs::create_directories(path); }, path, FileKind::directory,
       FileKind::directory},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, path, FileKind::other,
       FileKind::other},
      {"a link to a folder",
       [&] {
         fs::create_directories(dir.path() / "target");
         fs::create_directory_symlink(dir.path() / "target", path);
       },
       path, FileKind::directory, FileKind::symlink},
      {"a dangling link", [&] { fs::create_symlink(dir.path() / "gone", path); }, path, ENOENT,
       FileKind::symlink},
      {"nothing", [] {}, path, ENOENT, ENOENT},
      {"a name under a regular file", [&] { write_file(path, "a"); }, path / "inner", ENOTDIR,
       ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    c.make();
    const auto check = [&](const Result<FileKind>& kind, const std::variant<FileKind, int>& want) {
      if (const auto* expected_kind = std::get_if<FileKind>(&want)) {
        ASSERT_TRUE(kind) << kind.error().display_text();
        EXPECT_EQ(*kind, *expected_kind);
        return;
      }
      ASSERT_FALSE(kind);
      EXPECT_EQ(error_number(kind.error()), std::get<int>(want));
      EXPECT_EQ(kind.error().code(), "file_error");
      EXPECT_TRUE(kind.error().display_text().starts_with(c.asked.string() + ": "))
          << kind.error().display_text();
    };
    check(file_kind(c.asked), c.followed);
    const auto itself = link_status(c.asked);
    check(itself ? Result<FileKind>(kind_of(*itself)) : fail(itself.error()), c.itself);
  }
}

}  // namespace
}  // namespace cxa::system
