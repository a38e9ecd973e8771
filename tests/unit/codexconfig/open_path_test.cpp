/*
 * Checks which paths open_path hands to the system's opener and in what form. A fake "open"
 * program records its arguments, so the tests can tell a refusal made beforehand from a failure of
 * the opener itself. An existing config file is turned into its folder, while the home and a
 * missing known file are passed on as they are. Other paths, and links that lead to a folder
 * outside the home, must be refused without a call.
 */
#include "codexconfig/open_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codexconfig/commands.hpp"
#include "support/fake_programs.hpp"
#include "support/file_mode.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// The comparison works on the text of the path. Dropping "." and doubled separators cannot change
// where a path leads, but ".." can when the component before it is a link, so "/h/x/../.codex"
// does not match "/h/.codex".
TEST(SamePath, ComparesComponentsIgnoringRepeatedTrailingAndDotSeparators) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"/h/.codex/config.toml", "/h/.codex/config.toml", true},
      {"/h//.codex///config.toml", "/h/.codex/config.toml", true},
      {"/h/.codex/", "/h/.codex", true},
      {"/h/./.codex/./config.toml", "/h/.codex/config.toml", true},
      {"/h/x/../.codex/config.toml", "/h/.codex/config.toml", false},
      {"h/.codex", "/h/.codex", false},
      {"/h/.codex/Config.toml", "/h/.codex/config.toml", false},
      {"", "/h/.codex", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(same_path(a, b), same) << a << " vs " << b;
}

class OpenPath : public ::testing::Test {
 protected:
  // Must stay the first member: ctx, paths and bin are initialised from it, in the order they are
  // declared.
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
  test::FakeBin bin{t.home.root() / "bin"};

  void SetUp() override {
    bin.add("open");
    // Fixing the flavor makes the command the same on whatever system runs the tests, and bin_dir
    // makes it find the fake program.
    ctx.platform.flavor = platform::Flavor::macos;
    ctx.platform.bin_dir = bin.dir();
  }
};

TEST_F(OpenPath, AnExistingConfigFileOpensItsFolder) {
  write_file(paths.config_path, "");
  ASSERT_TRUE(test::run_task(open_path(ctx, paths.config_path.string())));
  // One call with one argument: the folder, not the file.
  EXPECT_EQ(bin.calls("open"), test::FakeBin::Calls{{paths.codex_dir.string()}});
}

TEST_F(OpenPath, TheHomeWithATrailingSeparatorOpensAsIs) {
  fs::create_directories(paths.codex_dir);
  const std::string with_slash = paths.codex_dir.string() + "/";
  ASSERT_TRUE(test::run_task(open_path(ctx, with_slash)));
  // The trailing separator is ignored when the path is checked but still reaches the opener
  // unchanged.
  EXPECT_EQ(bin.calls("open"), test::FakeBin::Calls{{with_slash}});
}

TEST_F(OpenPath, AMissingFileIsHandedOverAndTheOpenersFailureIsAFileError) {
  // Replaces the succeeding program from SetUp with one that fails. models_path is never created
  // in this test, so the path goes over as it is and the opener reports the problem.
  bin.add("open", {.err = "The file does not exist.\n", .exit_code = 1});
  const auto result = test::run_task(open_path(ctx, paths.models_path.string()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(bin.calls("open"), test::FakeBin::Calls{{paths.models_path.string()}});
}

TEST_F(OpenPath, EveryOtherPathIsRefusedWithoutRunningTheOpener) {
  // With the config file present, the refusals below come from the path given and not from a
  // missing file.
  write_file(paths.config_path, "");
  // The explicit lengths keep the null bytes in the strings. Without them the literals would end
  // at the null, leaving the plain config path and home, which are allowed. The spellings with
  // ".." lead back to allowed places and are refused all the same.
  for (const std::string& path :
       {std::string(), paths.backups_dir.string(), paths.env_path.string(),
        (paths.codex_dir / ".." / ".codex" / "config.toml").string(),
        (t.home.home() / "x" / ".." / ".codex").string(), t.home.root().string(), std::string("/"),
        std::string(".codex/config.toml"), paths.config_path.string() + std::string("\0/x", 3),
        paths.codex_dir.string() + std::string("\0", 1)}) {
    const auto result = test::run_task(open_path(ctx, path));
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().to_ui(),
              (UiError{"path_not_allowed", "只能打开 Codex 配置目录中的文件。", std::nullopt}))
        << path;
  }
  EXPECT_TRUE(bin.calls("open").empty());
}

TEST_F(OpenPath, ALinkOutOfTheHomeIsNeverHandedToTheOpener) {
  // config.toml linked to a folder elsewhere would open that folder.
  fs::create_directories(t.home.root() / "elsewhere");
  fs::create_directories(paths.codex_dir);
  // The link has an allowed name, so comparing path text alone would let it through.
  fs::create_directory_symlink(t.home.root() / "elsewhere", paths.config_path);
  const auto result = test::run_task(open_path(ctx, paths.config_path.string()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "path_not_allowed");
  EXPECT_TRUE(bin.calls("open").empty());

  // A file link (a dotfiles checkout, say) opens the home folder, as a file does.
  fs::remove(paths.config_path);
  write_file(t.home.root() / "dotfiles" / "config.toml", "");
  fs::create_symlink(t.home.root() / "dotfiles" / "config.toml", paths.config_path);
  ASSERT_TRUE(test::run_task(open_path(ctx, paths.config_path.string())));
  // The folder opened is the Codex home, not the dotfiles folder the link leads to.
  EXPECT_EQ(bin.calls("open"), test::FakeBin::Calls{{paths.codex_dir.string()}});
}

TEST_F(OpenPath, NoHomeDirectory) {
  ctx.home_dir = [] { return std::optional<fs::path>(); };
  // The error is about the home and not about this path, so the home has to be looked up before
  // the path is judged.
  const auto result = test::run_task(open_path(ctx, "/anything"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "home_dir_missing");
}

}  // namespace
}  // namespace cxa::codexconfig
