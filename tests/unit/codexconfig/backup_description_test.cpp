#include "codexconfig/backup_description.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "codexconfig/commands.hpp"
#include "core/local_time.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// A local time zone for one test, given as a POSIX rule (no zone files).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* rule) : env_("TZ", rule) { tzset(); }

 private:
  struct ReadAgain {
    ReadAgain() = default;
    ReadAgain(const ReadAgain&) = delete;
    ReadAgain& operator=(const ReadAgain&) = delete;
    ~ReadAgain() { tzset(); }  // after env_ has put TZ back
  };
  ReadAgain read_again_;
  test::ScopedEnv env_;
};

TEST(BackupTakenAt, ReadsTheStampInLocalTime) {
  const ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");  // summer time from 2026-03-08 02:00
  const struct {
    const char* created_at;
    std::optional<std::string> taken_at;
  } cases[] = {
      {"20261216-011607", "2026-12-16T01:16:07-05:00"},
      {"20260803-140509-002", "2026-08-03T14:05:09-04:00"},  // second backup in that second
      {"20260308-023000", std::nullopt},                     // skipped by summer time
      {"20260230-120000", std::nullopt},
      {"20261216-246000", std::nullopt},
      {"20261216-011607-", std::nullopt},
      {"20261216-011607x", std::nullopt},
      {"2026121-0116070", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto taken = backup_taken_at(c.created_at);
    EXPECT_EQ(taken ? std::optional(rfc3339_local(*taken)) : std::nullopt, c.taken_at)
        << c.created_at;
  }
}

class DescribeBackups : public ::testing::Test {
 protected:
  test::TempDir dir;
  CodexPaths paths = CodexPaths::under(dir.path() / ".codex");
  Context ctx = [this] {
    Context c;
    c.home_dir = [this] { return std::optional<fs::path>(dir.path()); };
    return c;
  }();
};

TEST_F(DescribeBackups, EachListedBackupWithItsProviderModelAndFiles) {
  const ScopedTimeZone zone("CST-8");
  const fs::path backups = paths.backups_dir;
  write_file(backups / "backup-20261216-090000" / "config.toml",
             "model = \"deepseek-v4-flash\"\nmodel_provider = \"deepseek\"\n"
             "experimental_bearer_token = \"sk-never-in-the-answer-0123\"\n");
  write_file(backups / "backup-20261216-090000" / "models.json", "{}");
  write_file(backups / "backup-20261216-090000" / "manifest.json", "{}");
  write_file(backups / "backup-20261215-090000" / "config.toml", "model = [broken\n");
  write_file(backups / "backup-20261214-090000" / "manifest.json",
             R"({"config_existed":false,"models_existed":false})");
  // A copy that is a link to elsewhere is not the backup's own.
  write_file(dir.path() / "elsewhere.toml", "model_provider = \"outside\"\n");
  fs::create_directories(backups / "backup-odd");
  fs::create_symlink(dir.path() / "elsewhere.toml", backups / "backup-odd" / "config.toml");

  const auto described = describe_backups(ctx);
  ASSERT_TRUE(described) << described.error().display_text();
  const Json answer = *described;
  EXPECT_EQ(answer, Json::parse(R"({"backups":[
      {"name":"backup-odd","createdAt":"odd","takenAt":null,"provider":null,"model":null,
       "files":[]},
      {"name":"backup-20261216-090000","createdAt":"20261216-090000",
       "takenAt":"2026-12-16T09:00:00+08:00","provider":"deepseek","model":"deepseek-v4-flash",
       "files":["config.toml","models.json"]},
      {"name":"backup-20261215-090000","createdAt":"20261215-090000",
       "takenAt":"2026-12-15T09:00:00+08:00","provider":null,"model":null,
       "files":["config.toml"]},
      {"name":"backup-20261214-090000","createdAt":"20261214-090000",
       "takenAt":"2026-12-14T09:00:00+08:00","provider":null,"model":null,"files":[]}]})"));

  // The same backups, in the same order, as read_codex_config lists them.
  const auto state = read_codex_config(ctx);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->backups.size(), answer["backups"].size());
  for (std::size_t i = 0; i < state->backups.size(); ++i) {
    EXPECT_EQ(answer["backups"][i]["name"], state->backups[i].name);
    EXPECT_EQ(answer["backups"][i]["createdAt"], state->backups[i].created_at);
  }
}

TEST_F(DescribeBackups, NoBackupsFolderIsAnEmptyListAndNoHomeAnError) {
  const auto none = describe_backups(ctx);
  ASSERT_TRUE(none);
  EXPECT_EQ(Json(*none), Json::parse(R"({"backups":[]})"));
  EXPECT_FALSE(fs::exists(paths.codex_dir));

  ctx.home_dir = [] { return std::optional<fs::path>(); };
  const auto homeless = describe_backups(ctx);
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error().code(), "home_dir_missing");
}

}  // namespace
}  // namespace cxa::codexconfig
