/*
 * Checks two ways of asking whether a path lies in a folder. lies_within is fed paths from a
 * table, and each row is asked twice, once in the default mode and once with Inside::or_is_same.
 * resolved_within is tried on a real temporary tree with a link in it, where the text of a path
 * and the place it leads to can differ.
 */
#include "system/path_inside.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;

struct WithinCase {
  const char* name;
  fs::path dir;
  fs::path file;
  bool inside;
  // Differs from inside in one row, where dir and file are the same path.
  bool inside_or_same;
};

class LiesWithinTest : public testing::TestWithParam<WithinCase> {};

TEST_P(LiesWithinTest, ComparesWholeComponents) {
  EXPECT_EQ(lies_within(GetParam().dir, GetParam().file), GetParam().inside);
  EXPECT_EQ(lies_within(GetParam().dir, GetParam().file, Inside::or_is_same),
            GetParam().inside_or_same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiesWithinTest,
    testing::Values(
        WithinCase{"direct_child", "/d/installers", "/d/installers/a.dmg", true, true},
        WithinCase{"nested", "/d/installers", "/d/installers/sub/a.dmg", true, true},
        WithinCase{"trailing_separator_on_dir", "/d/installers/", "/d/installers/a.dmg", true,
                   true},
        WithinCase{"sibling_with_same_prefix", "/d/installers", "/d/installers-old/a.dmg", false,
                   false},
        WithinCase{"text_prefix_of_file_name", "/d/installers", "/d/installersa.dmg", false, false},
        WithinCase{"the_directory_itself", "/d/installers", "/d/installers", false, true},
        WithinCase{"parent", "/d/installers", "/d", false, false},
        WithinCase{"elsewhere", "/d/installers", "/etc/passwd", false, false},
        WithinCase{"root_dir", "/", "/a.dmg", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolvedWithin, ResolvesLinksAndDotsBeforeComparing) {
  test::TempDir dir;
  const fs::path inside = dir.path() / "backups";
  fs::create_directories(inside / "one");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", inside / "link");
  EXPECT_TRUE(resolved_within(inside, inside / "one", Inside::strictly));
  // Appending an empty name adds just a separator, so this names backups itself.
  EXPECT_TRUE(resolved_within(inside, inside / "", Inside::or_is_same));
  EXPECT_FALSE(resolved_within(inside, inside / "", Inside::strictly));
  // The text starts with the folder's path, but backups/one/../.. ends at the temporary root, one
  // level above backups.
  EXPECT_FALSE(resolved_within(inside, inside / "one" / ".." / "..", Inside::or_is_same));
  // By its text this is a child of backups, yet the link leads to a folder beside it.
  EXPECT_FALSE(resolved_within(inside, inside / "link", Inside::or_is_same));
  EXPECT_FALSE(resolved_within(inside, inside / "missing", Inside::or_is_same));
}

}  // namespace
}  // namespace cxa::system
