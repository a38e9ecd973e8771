/*
 * Checks the removal of an installer image together with the partial download beside it, and the
 * sentence that reports the outcome. cleanup_installer_file() receives the image's path, works out
 * the leftover's name by adding ".download", and returns text in success and failure alike. The
 * table covers the combinations of present and absent files; the later tests make deletion itself
 * fail.
 */
#include "install/installer_cleanup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

// The two flags say which files exist before the call; report is the exact text expected back.
struct CleanupCase {
  const char* name;
  bool image;
  bool leftover;
  std::string report;
};

class CleanupTest : public testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupTest, DeletesAndReports) {
  test::TempDir dir;
  const fs::path image = dir.path() / "Codex.dmg";
  if (GetParam().image) test::write_file(image, "image");
  if (GetParam().leftover) test::write_file(dir.path() / "Codex.dmg.download", "part");
  // A neighbour with the same extension shows that the cleanup goes by name and does not sweep the
  // directory.
  test::write_file(dir.path() / "Other.dmg", "kept");
  EXPECT_EQ(cleanup_installer_file(image), GetParam().report);
  EXPECT_FALSE(fs::exists(image));
  EXPECT_FALSE(fs::exists(dir.path() / "Codex.dmg.download"));
  EXPECT_TRUE(fs::exists(dir.path() / "Other.dmg"));
}

// The image gets a sentence in each case, even when it was already gone. The leftover gets one,
// after a space, just when there was something to delete.
INSTANTIATE_TEST_SUITE_P(Cases, CleanupTest,
                         testing::Values(CleanupCase{"image_and_leftover", true, true,
                                                     "安装包已删除。 临时下载文件已删除。"},
                                         CleanupCase{"image_only", true, false, "安装包已删除。"},
                                         CleanupCase{"already_gone", false, false,
                                                     "安装包已经不存在。"},
                                         CleanupCase{"gone_but_leftover", false, true,
                                                     "安装包已经不存在。 临时下载文件已删除。"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupFailureTest, ReportsDeletionErrorsWithoutFailing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  test::TempDir dir;
  test::write_file(dir.path() / "Codex.dmg", "image");
  test::write_file(dir.path() / "Codex.dmg.download", "part");
  // Deleting an entry needs write permission on its directory, so taking that away makes both
  // removals fail while the files stay visible.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string report = cleanup_installer_file(dir.path() / "Codex.dmg");
  // Restored before the checks, so that the temporary directory can be emptied at the end whatever
  // they find.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_TRUE(report.starts_with("安装包删除失败：")) << report;
  EXPECT_NE(report.find(" 临时下载文件删除失败："), std::string::npos) << report;
}

TEST(CleanupFailureTest, NonEmptyDirectoryInPlaceOfTheImageIsReported) {
  test::TempDir dir;
  // This makes Codex.dmg a directory with a file in it. A plain remove refuses that, while a
  // recursive one would delete the content checked below.
  test::write_file(dir.path() / "Codex.dmg" / "inside", "x");
  const std::string report = cleanup_installer_file(dir.path() / "Codex.dmg");
  EXPECT_TRUE(report.starts_with("安装包删除失败：")) << report;
  EXPECT_TRUE(fs::exists(dir.path() / "Codex.dmg" / "inside"));
}

}  // namespace
}  // namespace cxa::install
