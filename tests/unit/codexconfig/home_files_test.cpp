// The files of the Codex home as a hostile or merely unusual disk presents
// them: special files and oversized files at Codex's paths, links into a
// dotfiles folder, another process changing the home at the same time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "codexconfig/backups.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/config_plan.hpp"
#include "codexconfig/guarded_write.hpp"
#include "codexconfig/home_lock.hpp"
#include "support/bounded_child.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"
#include "system/atomic_file.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

// Passed as the last argument of each guarded write in these tests; it answers an empty list.
SessionList no_sessions() { return {}; }

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A test context with its own home. Tests put unusual objects at paths inside it and then call the
// real backup, read and write functions.
class HomeFiles : public ::testing::Test {
 protected:
  // Must come before ctx and paths, which are built from it.
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
  int writes = 0;

  // A change that writes config.toml and models.json through commit_plan.
  ConfigChange plan_change(std::string config, std::string models) {
    // The texts are moved into the lambda, so the change can outlive the arguments. The count is
    // raised before the commit, so zero means the write step was never entered, not that it
    // failed.
    return ConfigChange{.write = [this, config = std::move(config), models = std::move(models)] {
      ++writes;
      ConfigPlan plan;
      plan.files.push_back({.path = paths.config_path, .after = config});
      plan.files.push_back({.path = paths.models_path, .after = models});
      return commit_plan(paths, plan);
    }};
  }

  // An empty backups directory counts as no backup. The existence check comes first because
  // is_empty throws on a missing path.
  [[nodiscard]] bool has_backups() const {
    return fs::exists(paths.backups_dir) && !fs::is_empty(paths.backups_dir);
  }
};

// Copies the code into a string that can be returned after the error object is gone.
std::string code_of(const AppError& error) { return std::string(error.code()); }

// Every reader of these files answers at once with an error: a named pipe
// never waits for a writer, a device is never read to its (absent) end.
TEST_F(HomeFiles, SpecialAndOversizedFilesAtCodexPathsAreRefusedPromptly) {
  // The file is a pointer to member, so each row picks its path without the fixture and can be
  // compared with config_path below to tell the two groups of rows apart.
  const struct {
    const char* what;
    fs::path CodexPaths::*file;
    std::function<void(const fs::path&)> make;
    std::string code;
  } cases[] = {
      {"config.toml is a named pipe", &CodexPaths::config_path,
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not_regular_file"},
      {"config.toml links to /dev/zero", &CodexPaths::config_path,
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not_regular_file"},
      {"config.toml is over 8 MiB", &CodexPaths::config_path,
       [](const fs::path& p) { write_file(p, std::string(system::kMaxConfigFileBytes + 1, '#')); },
       "config_too_large"},
      {"models.json is a named pipe", &CodexPaths::models_path,
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not_regular_file"},
      {"models.json links to /dev/zero", &CodexPaths::models_path,
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not_regular_file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous row left. remove_all deletes a symbolic link itself and does not
    // follow it, so the device stays untouched.
    fs::remove_all(paths.codex_dir);
    fs::create_directories(paths.codex_dir);
    if (c.file != &CodexPaths::config_path) {
      // Rows about models.json need a readable config.toml that names it, so that the refusal can
      // only come from the catalogue.
      write_file(paths.config_path, "model = \"m\"\nmodel_catalog_json = \"models.json\"\n");
    }
    c.make(paths.*c.file);

    // The backup a write takes first copies only regular files.
    const auto backup = test::run_in_child([&] {
      // Runs in a child process, so a read that never ends does not hang the test but shows up as
      // a missing answer.
      const auto made = create_backup(paths, std::chrono::system_clock::now());
      return made ? std::string("backed up") : code_of(made.error());
    });
    // None: the backup did not return.
    EXPECT_EQ(backup, std::optional<std::string>(c.code));
    EXPECT_FALSE(has_backups());

    // read_codex_config is tried only where config.toml is the odd file; the models.json rows
    // exercise the backup alone.
    if (c.file == &CodexPaths::config_path) {
      const auto read = test::run_in_child([&] {
        const auto state = read_codex_config(ctx);
        return state ? std::string("read") : code_of(state.error());
      });
      // None: read_codex_config did not return.
      EXPECT_EQ(read, std::optional<std::string>(c.code));
    }
  }
}

TEST_F(HomeFiles, AWriteThroughALinkToTheUsersOwnFileReplacesThatFileAndKeepsTheLink) {
  // Lies outside the Codex home, as in a user's own dotfiles folder.
  const fs::path dotfile = t.home.root() / "dotfiles" / "config.toml";
  write_file(dotfile, "model = \"before\"\n");
  fs::create_directories(paths.codex_dir);
  fs::create_symlink(dotfile, paths.config_path);

  const auto result = test::run_task(guarded_config_write(
      ctx, paths, "done。", plan_change("model = \"after\"\n", "{\"models\":[]}"), no_sessions));

  ASSERT_TRUE(result) << result.error().display_text();
  // Renaming a new file over the link would have left a regular file here and the dotfile
  // unchanged.
  EXPECT_TRUE(fs::is_symlink(paths.config_path));
  EXPECT_EQ(fs::read_symlink(paths.config_path), dotfile);
  EXPECT_EQ(read_file(dotfile), "model = \"after\"\n");
  // The caller's message is kept and a sentence about the link is added to it. It names the
  // resolved path, hence canonical.
  EXPECT_EQ(result->message, "done。config.toml 是符号链接，已保留链接并写入它指向的文件：" +
                                 fs::canonical(dotfile).string() + "。");
  // The backup holds what the link led to.
  ASSERT_TRUE(result->backup);
  EXPECT_EQ(read_file(paths.backups_dir / result->backup->name / "config.toml"),
            "model = \"before\"\n");
  // No temporary is left beside the dotfile.
  EXPECT_EQ(std::distance(fs::directory_iterator(dotfile.parent_path()), {}), 1);
}

// The link itself is always well formed and only its target differs. The refusal comes before the
// backup, so neither a backup nor a changed models.json may be left, although the change would
// write both files.
TEST_F(HomeFiles, ALinkToAnythingButTheUsersOwnRegularFileStopsTheWriteBeforeAnythingIsWritten) {
  const fs::path elsewhere = t.home.root() / "elsewhere";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a folder", [&] { fs::create_directories(elsewhere); }},
      {"a device", [&] { fs::create_symlink("/dev/null", elsewhere); }},
      {"nothing", [] {}},
      {"another user's file",
       [&] {
         write_file(elsewhere, "model = \"theirs\"\n");
         // Only root can give a file away, and 4242 is simply an owner other than root. Without
         // root the link leads to /etc/passwd, a regular file that belongs to someone else.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(elsewhere.c_str(), 4242, static_cast<gid_t>(-1)), 0);
         } else {
           fs::remove(elsewhere);
           fs::create_symlink("/etc/passwd", elsewhere);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(paths.codex_dir);
    // Each row builds this path anew; the row "nothing" leaves it absent, so the link dangles.
    fs::remove_all(elsewhere);
    c.make();
    // Also brings back the Codex home, which was just removed and which the link needs as its
    // parent directory.
    write_file(paths.models_path, "{}");
    fs::create_symlink(elsewhere, paths.config_path);

    const auto result = test::run_task(guarded_config_write(
        ctx, paths, "x", plan_change("model = \"new\"\n", "{\"new\":1}"), no_sessions));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "link_target_unsafe");
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(has_backups());
    EXPECT_TRUE(fs::is_symlink(paths.config_path));
    EXPECT_EQ(read_file(paths.models_path), "{}");
  }
}

TEST_F(HomeFiles, AnotherHolderOfTheHomesLockMakesAWriteAnswerStateLocked) {
  write_file(paths.config_path, "model = \"before\"\n");
  // Shortens the wait for the lock so that the refused write answers quickly.
  ctx.settings.home_lock_wait = std::chrono::milliseconds(50);
  {
    // Holds the lock until the end of this block.
    const auto other = lock_codex_home(paths, std::chrono::milliseconds(0));
    ASSERT_TRUE(other);
    const auto locked = test::run_task(
        guarded_config_write(ctx, paths, "x", plan_change("model = \"new\"\n", "{}"), no_sessions));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code(), "state_locked");
    EXPECT_EQ(locked.error().to_ui().message,
              "另一个助手窗口或进程正在修改 Codex 配置，请等它完成后再试。");
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(has_backups());
    EXPECT_EQ(read_file(paths.config_path), "model = \"before\"\n");
  }
  // The same change goes through once the block has released the lock, so the refused attempt left
  // nothing locked behind it.
  const auto written = test::run_task(
      guarded_config_write(ctx, paths, "x", plan_change("model = \"new\"\n", "{}"), no_sessions));
  ASSERT_TRUE(written) << written.error().display_text();
  EXPECT_EQ(read_file(paths.config_path), "model = \"new\"\n");
}

// A write that fails before it changed anything has nothing to put back: no
// restore is tried, and none is reported as failed. The file-size limit
// stands in for a full disk, which would fail the restore's writes as well.
TEST_F(HomeFiles, AWriteThatChangedNothingReportsNoFailedRestore) {
  // Longer than the 1024-byte limit set below, so a restore that rewrote this file would fail as
  // well and be reported.
  write_file(paths.config_path, std::string(4096, '#') + "\nmodel = \"before\"\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write call returns an error instead.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  const ConfigChange change{.write = [&]() -> Result<void> {
    // The limit is set inside the write so that the backup taken before it is not affected. Only
    // the soft limit is lowered, so it can be raised again without privileges.
    rlimit small = saved;
    small.rlim_cur = 1024;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return fail(AppError::user("setup", ""));
    // The 8192 bytes exceed the limit of 1024, so this fails, and config.toml must still hold its
    // old text.
    return system::atomic_write(paths.config_path, std::string(8192, '#'));
  }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous_handler);

  // The limit and the handler apply to the whole process and are put back above, before a fatal
  // assertion can leave the test.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  const std::string detail = result.error().to_ui().detail.value_or("");
  // The stem matches "restore" as well as "restoring".
  EXPECT_EQ(detail.find("restor"), std::string::npos) << detail;
  EXPECT_NE(detail.find(paths.config_path.string()), std::string::npos) << detail;
  EXPECT_EQ(read_file(paths.config_path), std::string(4096, '#') + "\nmodel = \"before\"\n");
}

}  // namespace
}  // namespace cxa::codexconfig
