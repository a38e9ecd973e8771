/*
 * Checks the gate an installer path passes before it may be opened. installer_extension() and
 * is_allowed_installer_type() are tested as a pair on bare names, without touching the disk.
 * resolve_installer_path() is then run against a real directory tree, where it must turn a path
 * into its canonical form or refuse it with one of three codes: wrong place, wrong type or file
 * error.
 */
#include "install/installer_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

// The extension is the expected result without its dot; allowed is the verdict on that result.
struct ExtensionCase {
  const char* name;
  fs::path file;
  std::string extension;
  bool allowed;
};

class InstallerExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(InstallerExtensionTest, LowerCasesAndChecksTheType) {
  EXPECT_EQ(installer_extension(GetParam().file), GetParam().extension);
  EXPECT_EQ(is_allowed_installer_type(installer_extension(GetParam().file)), GetParam().allowed);
}

// The last extension decides, so "a.tar.gz" counts as "gz" and "Codex.dmg.download" as "download".
// A leading dot belongs to the name in std::filesystem, so ".dmg" has no extension. Lower-casing
// is limited to ASCII: "ÄDMG" becomes "Ädmg". A name that is not valid UTF-8 is refused in spite
// of its ".dmg" ending.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerExtensionTest,
    testing::Values(ExtensionCase{"dmg", "/d/Codex.dmg", "dmg", true},
                    ExtensionCase{"upper_case_dmg", "/d/Codex.DMG", "dmg", true},
                    ExtensionCase{"mixed_msix", "/d/a.MsIx", "msix", true},
                    ExtensionCase{"pkg", "/d/a.pkg", "pkg", true},
                    ExtensionCase{"exe", "/d/a.exe", "exe", true},
                    ExtensionCase{"temporary_download", "/d/Codex.dmg.download", "download", false},
                    ExtensionCase{"tar_gz", "/d/a.tar.gz", "gz", false},
                    ExtensionCase{"no_extension", "/d/Codex", "", false},
                    ExtensionCase{"dot_file", "/d/.dmg", "", false},
                    ExtensionCase{"non_ascii_not_lowered", "/d/a.ÄDMG", "Ädmg", false},
                    ExtensionCase{"not_utf8", "/d/a\xff.dmg", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An installers directory with one good image, and things around it.
class ResolveInstallerTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(installers_);
    test::write_file(installers_ / "Codex.dmg", "image");
    test::write_file(installers_ / "Codex.dmg.download", "part");
    test::write_file(installers_ / "notes.txt", "text");
    test::write_file(outside_ / "evil.dmg", "outside");
    // A directory named like an image: the ending alone must not be enough.
    fs::create_directories(installers_ / "folder.dmg");
    // Two links that look alike from inside; just the place they lead to separates the refused one
    // from the accepted one.
    fs::create_symlink(outside_ / "evil.dmg", installers_ / "link.dmg");
    fs::create_symlink(installers_ / "Codex.dmg", installers_ / "inner-link.dmg");
    // "installers-old" begins with the same letters as "installers", so comparing the paths as
    // plain strings would wrongly take this file for one inside.
    fs::create_directories(root_.path() / "installers-old");
    test::write_file(root_.path() / "installers-old" / "a.dmg", "sibling");
  }

  // Reduces a result to one word, "ok" or the error code, so that a check fits on one line.
  std::string code_of(const std::string& path) {
    auto resolved = resolve_installer_path(installers_, path);
    return resolved ? "ok" : std::string(resolved.error().code());
  }

  // Has to stay ahead of the two paths below, which are initialised from it.
  test::TempDir root_;
  fs::path installers_ = root_.path() / "installers";
  fs::path outside_ = root_.path() / "elsewhere";
};

TEST_F(ResolveInstallerTest, AcceptsAnImageInsideAndResolvesIt) {
  const auto resolved = resolve_installer_path(installers_, (installers_ / "Codex.dmg").string());
  ASSERT_TRUE(resolved);
  // The expected side is made canonical as well, because the temporary root may itself lie behind
  // a symbolic link.
  EXPECT_EQ(*resolved, fs::canonical(installers_ / "Codex.dmg"));
  // A link that stays inside resolves to its target.
  EXPECT_EQ(*resolve_installer_path(installers_, (installers_ / "inner-link.dmg").string()),
            fs::canonical(installers_ / "Codex.dmg"));
  // Written with ".." that comes back inside.
  EXPECT_EQ(code_of((installers_ / ".." / "installers" / "Codex.dmg").string()), "ok");
}

TEST_F(ResolveInstallerTest, RefusesWhatIsNotAnInstallerInside) {
  EXPECT_EQ(code_of((outside_ / "evil.dmg").string()), "installer_path_not_allowed");
  EXPECT_EQ(code_of((installers_ / "link.dmg").string()), "installer_path_not_allowed");
  EXPECT_EQ(code_of((installers_ / "folder.dmg").string()), "installer_path_not_allowed");
  // The directory does not count as lying inside itself.
  EXPECT_EQ(code_of(installers_.string()), "installer_path_not_allowed");
  EXPECT_EQ(code_of((root_.path() / "installers-old" / "a.dmg").string()),
            "installer_path_not_allowed");
  EXPECT_EQ(code_of((installers_ / ".." / "elsewhere" / "evil.dmg").string()),
            "installer_path_not_allowed");
  // These two are regular files in the right place, so it is the type check that turns them down.
  EXPECT_EQ(code_of((installers_ / "notes.txt").string()), "installer_type_not_allowed");
  EXPECT_EQ(code_of((installers_ / "Codex.dmg.download").string()), "installer_type_not_allowed");
}

TEST_F(ResolveInstallerTest, TypeErrorCarriesTheExtension) {
  const auto resolved =
      resolve_installer_path(installers_, (installers_ / "Codex.dmg.download").string());
  ASSERT_FALSE(resolved);
  const UiError ui = resolved.error().to_ui();
  EXPECT_EQ(ui.message, "这个文件类型不是允许的安装包。");
  // The detail is the bare last extension, without dot or file name.
  EXPECT_EQ(ui.detail, "download");
}

TEST_F(ResolveInstallerTest, MissingFileIsAFileErrorNotAPathError) {
  // A file that does not exist cannot be resolved, so the answer is a file error even though its
  // name and directory would be acceptable.
  EXPECT_EQ(code_of((installers_ / "missing.dmg").string()), "file_error");
  EXPECT_EQ(code_of(""), "file_error");
  // The link itself exists inside the directory, but its target does not; resolving follows the
  // link and fails just like a missing file.
  fs::create_symlink(installers_ / "gone.dmg", installers_ / "dangling.dmg");
  EXPECT_EQ(code_of((installers_ / "dangling.dmg").string()), "file_error");
}

}  // namespace
}  // namespace cxa::install
