/*
 * Checks making a directory, removing a name and making a temporary directory on a real file
 * system, with the errno inside an error as the main evidence. The first two tests run tables in
 * which each row starts from an emptied folder, sets up one situation, makes one call and compares
 * error_number, with 0 standing for success.
 */
#include "system/dir_entry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/temp_dir.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A backup folder name already taken is EEXIST (the caller takes the next
// name); a missing or unusable parent is another errno (the caller stops).
TEST(MakeDirectory, TellsANameTakenFromAParentThatIsNotThere) {
  test::TempDir dir;
  const fs::path path = dir.path() / "backup";
  const struct {
    const char* what;
    std::function<void()> make;
    // Differs from path in the rows where the parent is what is being tested.
    fs::path made;
    int error;  // 0: made
  } cases[] = {
      {"a free name", [] {}, path, 0},
      {"a folder of that name", [&] { fs::create_directories(path); }, path, EEXIST},
      {"a file of that name", [&] { write_file(path, "a"); }, path, EEXIST},
      {"a dangling link of that name", [&] { fs::create_symlink(dir.path() / "gone", path); }, path,
       EEXIST},
      {"no parent", [] {}, path / "inner", ENOENT},
      {"a file as the parent", [&] { write_file(path, "a"); }, path / "inner", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous row left, be it a file, a folder or a link under the same name.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    c.make();
    const auto made = make_directory(c.made, 0700);
    if (c.error == 0) {
      ASSERT_TRUE(made) << made.error().display_text();
      // symlink_status looks at the name itself, so a link to a directory would not pass.
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(c.made)));
    } else {
      ASSERT_FALSE(made);
      EXPECT_EQ(error_number(made.error()), c.error);
      // The text has to lead with the full path that was asked for.
      EXPECT_TRUE(made.error().display_text().starts_with(c.made.string() + ": "));
    }
  }
}

// Removing a name never reaches through it: a link goes, its target stays.
TEST(RemoveFile, TakesTheNameOnlyAndTellsWhatWasNotThere) {
  test::TempDir dir;
  const fs::path work = dir.path() / "work";
  const fs::path path = work / "probe";
  // Lies outside work, which is emptied for each row, so it lasts through the whole table.
  const fs::path target = dir.path() / "target";
  write_file(target, "keep");
  const struct {
    const char* what;
    std::function<void()> make;
    fs::path removed;
    int error;  // 0: removed
  } cases[] = {
      {"a file", [&] { write_file(path, "a"); }, path, 0},
      {"a link to a file", [&] { fs::create_symlink(target, path); }, path, 0},
      {"nothing", [] {}, path, ENOENT},
      {"a name under a file", [&] { write_file(path, "a"); }, path / "inner", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work);
    fs::create_directories(work);
    c.make();
    const auto removed = remove_file(c.removed);
    if (c.error == 0) {
      ASSERT_TRUE(removed) << removed.error().display_text();
      // Asks about the name itself, so a link left behind would be found even if its target were
      // gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.removed)));
    } else {
      ASSERT_FALSE(removed);
      EXPECT_EQ(error_number(removed.error()), c.error);
    }
    EXPECT_EQ(read_file(target), "keep");
  }
}

TEST(MakeTemporaryDirectory, EachCallMakesANewPrivateFolder) {
  test::TempDir dir;
  // The same pattern is used twice, so the names can differ only in the six replaced characters.
  const auto first = make_temporary_directory(dir.path() / "run-XXXXXX");
  const auto second = make_temporary_directory(dir.path() / "run-XXXXXX");
  // Both are dereferenced below, which needs a value in each.
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const fs::path& made : {*first, *second}) {
    EXPECT_EQ(made.parent_path(), dir.path());
    // Masking with all leaves out the set-id and sticky bits; the rest must be exactly 0700.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // A pattern without its six placeholders is refused, not made as named.
  const auto refused = make_temporary_directory(dir.path() / "run");
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_number(refused.error()), EINVAL);
  EXPECT_FALSE(fs::exists(dir.path() / "run"));
}

}  // namespace
}  // namespace cxa::system
