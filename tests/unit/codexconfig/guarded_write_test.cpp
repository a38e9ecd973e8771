/*
 * Drives guarded_config_write through its outcomes with small lambdas as the change, then compares
 * the files left on disk with the reported result. The backup comes first, then the optional
 * preparation, then the write. A failed write puts the backup back; a failed preparation leaves
 * the files alone, and a failure to tighten the mode afterwards does not undo the write. A refusal
 * by the installed Codex is part of a successful result, not an error.
 */
#include "codexconfig/guarded_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_programs.hpp"
#include "support/file_mode.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {
namespace {

// Passed as the last argument of each guarded write below; it answers an empty list.
SessionList no_sessions() { return {}; }

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using testing::permission_bits;

// The changes in the tests capture the fixture by reference, which works because run_task hands
// back the result before they go out of scope.
class GuardedWrite : public ::testing::Test {
 protected:
  // Must be declared before ctx and paths, which are a reference into it and a value derived from
  // it.
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
  // Raised inside the write lambdas, so that zero proves the write step was never reached.
  int writes = 0;

  // Counts every entry of the directory. The iterator throws if the directory does not exist, so
  // this is for tests in which a backup was taken.
  std::size_t backup_count() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(paths.backups_dir), {}));
  }
};

TEST_F(GuardedWrite, SuccessTightensAndAnswersTheBackupAndFreshState) {
  write_file(paths.config_path, "model = \"before\"\n");
  // Starts out readable by others, so the 0600 expected at the end cannot be the mode the file
  // began with.
  fs::permissions(paths.config_path, fs::perms(0644));
  const ConfigChange change{.write = [&] {
    ++writes;
    write_file(paths.config_path, "model_provider = \"p\"\nmodel = \"after\"\n");
    return Result<void>{};
  }};
  const auto result =
      test::run_task(guarded_config_write(ctx, paths, "done。", change, no_sessions));
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(result->message, "done。");
  ASSERT_TRUE(result->backup);
  // The backup holds the old text, so it was taken before the write ran.
  EXPECT_EQ(read_file(paths.backups_dir / result->backup->name / "config.toml"),
            "model = \"before\"\n");
  // The state in the answer is read after the write: it names the new provider and model.
  EXPECT_EQ(result->config.status, "已配置 p / after");
  EXPECT_EQ(permission_bits(paths.config_path), 0600u);
}

TEST_F(GuardedWrite, AFailedWriteRestoresTheBackupAndReportsTheWritesError) {
  write_file(paths.config_path, "model = \"before\"\n");
  const ConfigChange change{.write = [&]() -> Result<void> {
    // Leaves both files changed before failing. There was no models.json at the start, so putting
    // things back means deleting it, not just rewriting config.toml.
    write_file(paths.config_path, "half written");
    write_file(paths.models_path, "new models");
    return fail(AppError::json("the write's own error"));
  }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "json_error");
  EXPECT_EQ(result.error().to_ui().detail, "the write's own error");
  EXPECT_EQ(read_file(paths.config_path), "model = \"before\"\n");
  EXPECT_FALSE(fs::exists(paths.models_path));
  // The backup is kept after it has been restored from.
  EXPECT_EQ(backup_count(), 1u);
}

TEST_F(GuardedWrite, ARestoreThatAlsoFailsStillReportsTheWritesError) {
  write_file(paths.config_path, "before");
  const ConfigChange change{.write = [&]() -> Result<void> {
    // Makes the backup unusable, then fails.
    fs::remove_all(paths.backups_dir);
    return fail(AppError::network("the write's own error"));
  }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "network_error");
  // The display text and the code stay those of the write; only the detail adds the restore's
  // failure.
  EXPECT_EQ(result.error().display_text(), "the write's own error");
  // The failed restore is not lost: the page reads it after the write's error.
  EXPECT_EQ(result.error().to_ui().detail,
            "the write's own error; restoring the backup failed too: 没有找到这个备份。");
}

TEST_F(GuardedWrite, APreparationFailureRestoresNothingAndKeepsTheBackup) {
  write_file(paths.config_path, "before");
  fs::permissions(paths.config_path, fs::perms(0644));
  // Fails after the backup was taken but before the write, which the counts below confirm: one
  // backup and no writes.
  const ConfigChange change{.prepare = []() -> Result<void> {
                              return fail(AppError::user("official_catalog_missing", "没有。"));
                            },
                            .write =
                                [&] {
                                  ++writes;
                                  return Result<void>{};
                                }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "official_catalog_missing");
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(backup_count(), 1u);
  EXPECT_EQ(permission_bits(paths.config_path), 0644u);  // not even rewritten
}

TEST_F(GuardedWrite, ABackupFailureStopsBeforeAnyWrite) {
  // A regular file at this path keeps the backup directory from being created.
  write_file(paths.backups_dir, "a file where the backups directory should be");
  const ConfigChange change{.write = [&] {
    ++writes;
    return Result<void>{};
  }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(writes, 0);
}

// The write reports success, so the missing file is noticed only when its mode is to be tightened.
// The backup is not restored at that point, and config.toml stays absent.
TEST_F(GuardedWrite, AWriteThatLeavesNoConfigFailsTighteningWithoutRestoring) {
  write_file(paths.config_path, "before");
  const ConfigChange change{.write = [&] {
    fs::remove(paths.config_path);
    return Result<void>{};
  }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_FALSE(fs::exists(paths.config_path));
}

// ---- the installed Codex's verdict ----

// A Codex in ~/.local/bin (where detection looks) that answers --version and
// judges config.toml of $CODEX_HOME the way `features list` does: a file
// holding "refuse" is refused in Codex's form, any other loads.
std::filesystem::path install_fake_codex(const fs::path& home) {
  // Any other first argument exits with 64, so an unexpected call does not pass for a verdict. The
  // refusal prints a heading and a cause, of which only the cause is expected as the message.
  return test::FakeBin(home / ".local" / "bin").add_script("codex", R"(case "$1" in
  --version) echo "codex-cli 0.169.0" ;;
  features)
    if grep -q refuse "$CODEX_HOME/config.toml"; then
      printf 'Error: failed to load configuration\n\nCaused by:\n    unknown variant `refuse`\n' >&2
      exit 1
    fi
    echo "apps  stable  true" ;;
  *) exit 64 ;;
esac
)");
}

// The text a write leaves and the verdict expected on it; the message is empty when the text
// loads.
struct VerdictCase {
  std::string name;
  std::string written;
  std::optional<bool> accepted;
  std::string message;
  VerdictStatus status;
};

// The verdict is on the files as the write left them, and a refusal rolls
// nothing back: the page offers the backup instead.
TEST_F(GuardedWrite, TheInstalledCodexJudgesTheWrittenFilesAndARefusalKeepsThem) {
  const fs::path codex = install_fake_codex(t.home.home());
  const std::vector<VerdictCase> cases = {
      {"loads", "model = \"ok\"\n", true, "", VerdictStatus::accepted},
      {"refuses", "model = \"refuse\"\n", false, "unknown variant `refuse`",
       VerdictStatus::refused},
  };
  for (const VerdictCase& c : cases) {
    // Both rows start from the same earlier text, so a rollback would show as "before" in the last
    // comparison of the loop.
    write_file(paths.config_path, "model = \"before\"\n");
    const ConfigChange change{.write = [&] {
      write_file(paths.config_path, c.written);
      return Result<void>{};
    }};
    const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
    ASSERT_TRUE(result) << c.name << ": " << result.error().display_text();
    ASSERT_TRUE(result->verification) << c.name;
    // The version is what follows "codex-cli " in the script's answer, and the path is the
    // script's own.
    EXPECT_EQ(*result->verification, (CodexVerification{.codex_path = codex.string(),
                                                        .codex_version = "0.169.0",
                                                        .accepted = c.accepted,
                                                        .message = c.message,
                                                        .status = c.status}))
        << c.name;
    EXPECT_EQ(read_file(paths.config_path), c.written) << c.name;
  }
  // The rows share one installed script, so its record covers both: one "features list" for each
  // write makes two.
  const auto calls = test::FakeBin(codex.parent_path()).calls("codex");
  EXPECT_EQ(std::ranges::count(calls, std::vector<std::string>{"features", "list"}), 2);
}

TEST_F(GuardedWrite, WithoutAnInstalledCodexThereIsNoVerdict) {
  const ConfigChange change{.write = [&] {
    write_file(paths.config_path, "model = \"m\"\n");
    return Result<void>{};
  }};
  const auto result = test::run_task(guarded_config_write(ctx, paths, "x", change, no_sessions));
  ASSERT_TRUE(result) << result.error().display_text();
  // No verdict is not a failure: the write succeeds, and the field is written to the JSON as null.
  EXPECT_EQ(result->verification, std::nullopt);
  Json json;
  to_json(json, *result);
  EXPECT_TRUE(json["verification"].is_null());
  EXPECT_TRUE(json["notice"].is_null());
}

}  // namespace
}  // namespace cxa::codexconfig
