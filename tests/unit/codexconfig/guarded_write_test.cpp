#include "codexconfig/guarded_write.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_mode.hpp"
#include "support/test_context.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using testing::permission_bits;

class GuardedWrite : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
  int writes = 0;

  std::size_t backup_count() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(paths.backups_dir), {}));
  }
};

TEST_F(GuardedWrite, SuccessTightensAndAnswersTheBackupAndFreshState) {
  write_file(paths.config_path, "model = \"before\"\n");
  fs::permissions(paths.config_path, fs::perms(0644));
  const ConfigChange change{.write = [&] {
    ++writes;
    write_file(paths.config_path, "model_provider = \"p\"\nmodel = \"after\"\n");
    return Result<void>{};
  }};
  const auto result = guarded_config_write(ctx, paths, "done。", change);
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(result->message, "done。");
  ASSERT_TRUE(result->backup);
  EXPECT_EQ(read_file(paths.backups_dir / result->backup->name / "config.toml"),
            "model = \"before\"\n");
  EXPECT_EQ(result->config.status, "已配置 p / after");
  EXPECT_EQ(permission_bits(paths.config_path), 0600u);
}

TEST_F(GuardedWrite, AFailedWriteRestoresTheBackupAndReportsTheWritesError) {
  write_file(paths.config_path, "model = \"before\"\n");
  const ConfigChange change{.write = [&]() -> Result<void> {
    write_file(paths.config_path, "half written");
    write_file(paths.models_path, "new models");
    return fail(AppError::json("the write's own error"));
  }};
  const auto result = guarded_config_write(ctx, paths, "x", change);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "json_error");
  EXPECT_EQ(result.error().to_ui().detail, "the write's own error");
  EXPECT_EQ(read_file(paths.config_path), "model = \"before\"\n");
  EXPECT_FALSE(fs::exists(paths.models_path));
  EXPECT_EQ(backup_count(), 1u);
}

TEST_F(GuardedWrite, ARestoreThatAlsoFailsStillReportsTheWritesError) {
  write_file(paths.config_path, "before");
  const ConfigChange change{.write = [&]() -> Result<void> {
    // Makes the backup unusable, then fails.
    fs::remove_all(paths.backups_dir);
    return fail(AppError::network("the write's own error"));
  }};
  const auto result = guarded_config_write(ctx, paths, "x", change);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "network_error");
  EXPECT_EQ(result.error().display_text(), "the write's own error");
  // The failed restore is not lost: the page reads it after the write's error.
  EXPECT_EQ(result.error().to_ui().detail,
            "the write's own error; restoring the backup failed too: 没有找到这个备份。");
}

TEST_F(GuardedWrite, APreparationFailureRestoresNothingAndKeepsTheBackup) {
  write_file(paths.config_path, "before");
  fs::permissions(paths.config_path, fs::perms(0644));
  const ConfigChange change{.prepare = []() -> Result<void> {
                              return fail(AppError::user("official_catalog_missing", "没有。"));
                            },
                            .write =
                                [&] {
                                  ++writes;
                                  return Result<void>{};
                                }};
  const auto result = guarded_config_write(ctx, paths, "x", change);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "official_catalog_missing");
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(backup_count(), 1u);
  EXPECT_EQ(permission_bits(paths.config_path), 0644u);  // not even rewritten
}

TEST_F(GuardedWrite, ABackupFailureStopsBeforeAnyWrite) {
  write_file(paths.backups_dir, "a file where the backups directory should be");
  const ConfigChange change{.write = [&] {
    ++writes;
    return Result<void>{};
  }};
  const auto result = guarded_config_write(ctx, paths, "x", change);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(writes, 0);
}

TEST_F(GuardedWrite, AWriteThatLeavesNoConfigFailsTighteningWithoutRestoring) {
  write_file(paths.config_path, "before");
  const ConfigChange change{.write = [&] {
    fs::remove(paths.config_path);
    return Result<void>{};
  }};
  const auto result = guarded_config_write(ctx, paths, "x", change);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_FALSE(fs::exists(paths.config_path));
}

}  // namespace
}  // namespace cxa::codexconfig
