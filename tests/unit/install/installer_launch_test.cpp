// open_installer's checks, the opener call and the watch it starts, with a
// fake "open" and the macOS detections looking into a temporary root.
#include "install/installer_launch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/identity.hpp"
#include "install/session_state.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Sets up a fake home with one good image, a fake "open" that records its calls, and two known
// packages. Tests change the files, rows_ or the opener first, then call launch() and read the
// traces left in records(), log_messages() and bin_.
class LaunchInstallerTest : public testing::Test {
 protected:
  LaunchInstallerTest()
      : bin_(scratch_.path() / "bin"),
        t_("https://127.0.0.1:9", {.macos_bin_dir = bin_.dir(),
                                   .applications_root = scratch_.path() / "system",
                                   .pool_threads = 2}) {
    bin_.add("open");
    bin_.add("zsh");  // the login shell finds no codex
    InstallPackage codex;
    codex.id = "codex-mac-arm64";
    codex.file_name = "Codex-macOS-arm64.dmg";
    InstallPackage flclash;
    flclash.id = "flclash-mac-arm64";
    flclash.file_name = "FlClash-0.8.94-macos-arm64.dmg";
    rows_ = {codex, flclash};
    fs::create_directories(installers());
    test::write_file(image(), "image");
  }

  // Has to match the directory the launch works out from the same fake home, since images outside
  // it are refused.
  fs::path installers() const {
    return t_.home.home() / "Library" / "Application Support" / std::string(kAppIdentifier) /
           "installers";
  }
  fs::path image() const { return installers() / "Codex-macOS-arm64.dmg"; }

  // Runs the launch on a loop of its own, until the watch it started ends.
  Result<void> launch(std::string_view id, const fs::path& path, WatchConfig watch) {
    // The package list comes from rows_ at the time of the call, so a test can add a package after
    // the constructor has run.
    return test::run_task(launch_installer(
        t_.ctx, t_.session, id, path.string(), [this](const Settings&) { return rows_; },
        std::move(watch)));
  }
  Result<void> launch(std::string_view id, const fs::path& path) {
    // Three checks one millisecond apart let a watch that finds nothing run out quickly.
    return launch(id, path, WatchConfig{.interval = milliseconds(1), .attempts = 3});
  }

  std::vector<std::string> log_messages() {
    std::vector<std::string> lines;
    std::istringstream text(test::read_file(log_));
    // Cuts off the time stamp, which varies from run to run: "[2026-08-03 14:05:09] " is 1 + 19 +
    // 2 = 22 characters. A shorter line would make substr throw.
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(22));
    return lines;
  }

  std::vector<Json> records() const { return t_.events.payloads(kDownloadProgressEvent); }

  // Declared first because bin_, t_ and log_ build their paths from it, and members are
  // initialised in declaration order.
  test::TempDir scratch_;
  test::FakeBin bin_;
  test::TestContext t_;
  std::vector<InstallPackage> rows_;
  fs::path log_ = scratch_.path() / "install.log";
};

TEST_F(LaunchInstallerTest, OpensTheImageAndWatchesUntilTheAppAppears) {
  // The launch takes its log file from the session, so this has to be set beforehand; the same
  // path must come back as logPath in the record.
  t_.session.with_lock([&](InstallSessionState& state) { state.log_path = log_; });
  test::write_file(installers() / "Codex-macOS-arm64.dmg.download", "leftover");
  // Codex appears in the user's bin after the first check.
  std::atomic<int> checks = 0;
  const fs::path codex = t_.home.home() / ".local" / "bin" / "codex";
  fs::create_directories(codex.parent_path());
  // 120 attempts are just a ceiling here; the watch should stop at the second check.
  WatchConfig watch{.interval = milliseconds(1),
                    .attempts = 120,
                    .detect = [&](const Context& ctx, WatchTarget target) -> Task<bool> {
                      // The program is written before the real detection runs, so check 2 itself
                      // finds it: check 1 misses, check 2 succeeds, and the counter stays at 2.
                      if (++checks == 2) test::write_executable(codex, "#!/bin/sh\necho 1.0\n");
                      co_return co_await detect_installed(ctx, target);
                    }};
  // Named through a link inside the directory and a ".." that comes back.
  fs::create_symlink(image(), installers() / "alias.dmg");
  ASSERT_TRUE(launch("codex-mac-arm64", installers() / ".." / "installers" / "alias.dmg", watch));

  // The image has been deleted by now, so canonical() would fail; weakly_canonical() resolves the
  // part of the path that still exists and appends the rest.
  const std::string resolved = fs::weakly_canonical(image()).string();
  // One call with one argument, the resolved path: the opener gets neither the alias nor the "..".
  EXPECT_EQ(bin_.calls("open"), (test::FakeBin::Calls{{resolved}}));
  EXPECT_EQ(checks, 2);
  // Both files go once the app is detected, and the cleanup report ends up in the last log line
  // below.
  EXPECT_FALSE(fs::exists(image()));
  EXPECT_FALSE(fs::exists(installers() / "Codex-macOS-arm64.dmg.download"));
  EXPECT_EQ(log_messages(),
            (std::vector<std::string>{
                "打开安装包：codex-mac-arm64 -> " + resolved,
                "第 1 次检测：codex-mac-arm64 尚未安装完成。",
                "已检测到安装完成：codex-mac-arm64。安装包已删除。 临时下载文件已删除。",
            }));
  const auto sent = records();
  // One record for the opening, one for the check that missed and one for the check that
  // succeeded.
  ASSERT_EQ(sent.size(), 3u);
  // Compares the whole object, so an added, missing or renamed field fails the test too.
  EXPECT_EQ(sent[0], (Json{{"packageId", "codex-mac-arm64"},
                           {"status", "installing"},
                           {"downloaded", 3},
                           {"total", 4},
                           {"speedBytesPerSec", 0},
                           {"message", "已打开安装包，正在等待系统安装完成。"},
                           {"path", resolved},
                           {"sha256", nullptr},
                           {"logPath", log_.string()}}));
  EXPECT_EQ(sent[1]["message"], "正在等待安装完成。");
  EXPECT_EQ(sent[2]["status"], "installed");
}

TEST_F(LaunchInstallerTest, FlClashWatchFindsTheApplicationFolder) {
  // The folder lies under the applications_root given to the context, which keeps the result
  // independent of what the machine has installed. It exists before the launch, so the first check
  // can find it.
  fs::create_directories(scratch_.path() / "system" / "Applications" / "FlClash.app");
  const fs::path image = installers() / "FlClash-0.8.94-macos-arm64.dmg";
  test::write_file(image, "image");
  ASSERT_TRUE(launch("flclash-mac-arm64", image));
  EXPECT_FALSE(fs::exists(image));
  EXPECT_EQ(records().back()["status"], "installed");
}

TEST_F(LaunchInstallerTest, UnknownPackagesNeverCountAsInstalled) {
  InstallPackage other;
  other.id = "other-tool";
  rows_.push_back(other);
  // FlClash is present, so a detection that treated an unknown id like a known package would
  // wrongly report success.
  fs::create_directories(scratch_.path() / "system" / "Applications" / "FlClash.app");
  // The Codex image is accepted for another package's id: the launch does not require the file
  // name to belong to the package.
  ASSERT_TRUE(launch("other-tool", image()));
  EXPECT_TRUE(fs::exists(image()));
  EXPECT_EQ(records().back()["message"], "还没有检测到安装完成，可稍后刷新状态。");
  // The opening record, one for each of the three failed checks, and the closing message make
  // five.
  EXPECT_EQ(records().size(), 1u + 3u + 1u);
}

// One path or id that must be refused. The path is a function because the temporary folders are
// not known when the table is built.
struct RefusalCase {
  const char* name;
  std::string id;
  // Builds the path to open inside the test's folders.
  std::function<fs::path(const fs::path& installers, const fs::path& scratch)> path;
  std::string code;
  std::optional<std::string> detail;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LaunchRefusalTest : public LaunchInstallerTest,
                          public testing::WithParamInterface<RefusalCase> {};

TEST_P(LaunchRefusalTest, RefusesAndOpensNothing) {
  const RefusalCase& c = GetParam();
  // The same files are laid out for each case, so that apart from the missing_file row a refusal
  // is due to the rule under test and not to an absent file.
  test::write_file(scratch_.path() / "outside.dmg", "outside");
  fs::create_symlink(scratch_.path() / "outside.dmg", installers() / "link.dmg");
  fs::create_directories(installers() / "folder.dmg");
  test::write_file(installers() / "Codex-macOS-arm64.dmg.download", "part");
  test::write_file(installers() / "readme.txt", "text");
  test::write_file(installers() / "Codex.DMG", "upper case is fine");
  test::write_file(installers().parent_path() / "beside.dmg", "beside");

  const auto result = launch(c.id, c.path(installers(), scratch_.path()));
  ASSERT_FALSE(result);
  const UiError ui = result.error().to_ui();
  EXPECT_EQ(ui.code, c.code);
  // A file_error is matched by its code alone. For the other codes, nullopt in the table requires
  // that no detail is set.
  if (c.code != "file_error") {
    EXPECT_EQ(ui.detail, c.detail);
  }
  // A refusal has to come before the first side effect: no opener call, no progress record, and
  // the good image still in place.
  EXPECT_TRUE(bin_.calls("open").empty());
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(fs::exists(image()));
}

// The resolved location counts, not the spelling: link.dmg lies in the directory but leads out of
// it, and "../beside.dmg" ends in its parent. folder.dmg has an accepted ending but is no file.
// The unknown_package row names an acceptable image, so the id alone causes that error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchRefusalTest,
    testing::Values(
        RefusalCase{"outside", "codex-mac-arm64",
                    [](auto&, auto& scratch) { return scratch / "outside.dmg"; },
                    "installer_path_not_allowed", std::nullopt},
        RefusalCase{"link_leaving_the_directory", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir / "link.dmg"; }, "installer_path_not_allowed",
                    std::nullopt},
        RefusalCase{"dot_dot_leaving_the_directory", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir / ".." / "beside.dmg"; },
                    "installer_path_not_allowed", std::nullopt},
        RefusalCase{"directory", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir / "folder.dmg"; },
                    "installer_path_not_allowed", std::nullopt},
        RefusalCase{"installers_directory_itself", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir; }, "installer_path_not_allowed",
                    std::nullopt},
        RefusalCase{"temporary_download", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir / "Codex-macOS-arm64.dmg.download"; },
                    "installer_type_not_allowed", "download"},
        RefusalCase{"wrong_type", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir / "readme.txt"; },
                    "installer_type_not_allowed", "txt"},
        RefusalCase{"missing_file", "codex-mac-arm64",
                    [](auto& dir, auto&) { return dir / "missing.dmg"; }, "file_error",
                    std::nullopt},
        RefusalCase{"unknown_package", "nope", [](auto& dir, auto&) { return dir / "Codex.DMG"; },
                    "package_not_found", "nope"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchInstallerTest, OpenerFailureKeepsTheRecordAndStartsNoWatch) {
  // Takes the place of the succeeding "open" from the constructor.
  bin_.add("open", {.err = "no handler\n", .exit_code = 1});
  std::atomic<int> checks = 0;
  const auto result = launch("codex-mac-arm64", image(),
                             WatchConfig{.interval = milliseconds(1),
                                         .attempts = 3,
                                         .detect = [&](const Context&, WatchTarget) -> Task<bool> {
                                           // Would report success at once, so a watch started by
                                           // mistake shows up as a count above zero.
                                           co_return ++checks > 0;
                                         }});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(checks, 0);
  // The "installing" record is out although the opener failed. A running watch would have added
  // more records, and a successful one would have deleted the image.
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["message"], "已打开安装包，正在等待系统安装完成。");
  EXPECT_TRUE(fs::exists(image()));
}

}  // namespace
}  // namespace cxa::install
