/*
 * Checks what the app tells the user about the backups of the Codex configuration: when each was
 * taken, its provider, model and files, and whether a restore would take it. Backup folders are
 * written by hand and described with describe_backups. The result is then held against
 * read_codex_config, list_backups and preview_restore_backup, which must agree on the same
 * folders. Tests that expect local times fix the time zone first, so the results do not depend on
 * the machine.
 */
#include "codexconfig/backup_description.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/commands.hpp"
#include "core/local_time.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// A local time zone for one test, given as a POSIX rule (no zone files).
class ScopedTimeZone {
 public:
  // env_ is set before the body runs, so tzset reads the new rule.
  explicit ScopedTimeZone(const char* rule) : env_("TZ", rule) { tzset(); }

 private:
  // Does its work only in the destructor. The default constructor is spelled out because declaring
  // a copy constructor removes the implicit one.
  struct ReadAgain {
    ReadAgain() = default;
    ReadAgain(const ReadAgain&) = delete;
    ReadAgain& operator=(const ReadAgain&) = delete;
    ~ReadAgain() { tzset(); }  // after env_ has put TZ back
  };
  // Must stay above env_. Members are destroyed in reverse order, so TZ is put back first and
  // tzset then reads the restored value. The other way round, later tests would keep this zone.
  ReadAgain read_again_;
  test::ScopedEnv env_;
};

TEST(BackupTakenAt, ReadsTheStampInLocalTime) {
  // Under this rule winter is five hours behind UTC and summer four, which gives -05:00 in
  // December and -04:00 in August. On 8 March clocks jump from 02:00 to 03:00, so 02:30 names no
  // moment.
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
  // The other rejected rows are a 30 February, hour 24 with minute 60, a suffix dash with no
  // digits, a trailing letter, a stamp of the right length with its dash one place early, and an
  // empty text.
  for (const auto& c : cases) {
    const auto taken = backup_taken_at(c.created_at);
    // Compared as text with the offset, so a wrong choice between winter and summer time shows up.
    EXPECT_EQ(taken ? std::optional(rfc3339_local(*taken)) : std::nullopt, c.taken_at)
        << c.created_at;
  }
}

// GoogleTest builds a new fixture for each test, so no backups carry over from one to the next.
// ctx and paths are made from t, which must therefore be declared first.
class DescribeBackups : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
};

TEST_F(DescribeBackups, EachListedBackupWithItsProviderModelAndFiles) {
  // A POSIX rule gives the hours to add to reach UTC, so "CST-8" lies eight hours ahead of it and
  // times end in +08:00.
  const ScopedTimeZone zone("CST-8");
  const fs::path backups = paths.backups_dir;
  // The token is there to be left out: the answer is compared whole, so a field that carried it
  // would fail the test.
  write_file(backups / "backup-20261216-090000" / "config.toml",
             "model = \"deepseek-v4-flash\"\nmodel_provider = \"deepseek\"\n"
             "experimental_bearer_token = \"sk-never-in-the-answer-0123\"\n");
  write_file(backups / "backup-20261216-090000" / "models.json", "{}");
  write_file(backups / "backup-20261216-090000" / "manifest.json", "{}");
  // This text is not valid TOML, so provider and model are null, yet the backup is still listed
  // with its file. It cannot be restored, having neither models.json nor a manifest saying there
  // was none.
  write_file(backups / "backup-20261215-090000" / "config.toml", "model = [broken\n");
  // The manifest says neither file existed, so a backup with no files is complete and can be
  // restored.
  write_file(backups / "backup-20261214-090000" / "manifest.json",
             R"({"config_existed":false,"models_existed":false})");
  // A copy that is a link to elsewhere is not the backup's own.
  write_file(t.home.home() / "elsewhere.toml", "model_provider = \"outside\"\n");
  // "odd" is no time stamp: createdAt keeps the text after "backup-", takenAt is null, and the
  // entry comes last.
  fs::create_directories(backups / "backup-odd");
  fs::create_symlink(t.home.home() / "elsewhere.toml", backups / "backup-odd" / "config.toml");

  const auto described = describe_backups(ctx);
  ASSERT_TRUE(described) << described.error().display_text();
  const Json answer = *described;
  EXPECT_EQ(answer, Json::parse(R"({"backups":[
      {"name":"backup-20261216-090000","createdAt":"20261216-090000",
       "takenAt":"2026-12-16T09:00:00+08:00","provider":"deepseek","model":"deepseek-v4-flash",
       "files":["config.toml","models.json"],"restorable":true,"problem":null},
      {"name":"backup-20261215-090000","createdAt":"20261215-090000",
       "takenAt":"2026-12-15T09:00:00+08:00","provider":null,"model":null,
       "files":["config.toml"],"restorable":false,"problem":"备份缺少必要文件，已停止恢复。"},
      {"name":"backup-20261214-090000","createdAt":"20261214-090000",
       "takenAt":"2026-12-14T09:00:00+08:00","provider":null,"model":null,"files":[],
       "restorable":true,"problem":null},
      {"name":"backup-odd","createdAt":"odd","takenAt":null,"provider":null,"model":null,
       "files":[],"restorable":false,
       "problem":"备份位置不在 Codex 配置目录中，已停止操作。"}]})"));

  // The same backups, in the same order, as read_codex_config lists them.
  const auto state = read_codex_config(ctx);
  ASSERT_TRUE(state);
  // Must stop the test on a mismatch, because the loop indexes both lists by the same position.
  ASSERT_EQ(state->backups.size(), answer["backups"].size());
  for (std::size_t i = 0; i < state->backups.size(); ++i) {
    EXPECT_EQ(answer["backups"][i]["name"], state->backups[i].name);
    EXPECT_EQ(answer["backups"][i]["createdAt"], state->backups[i].created_at);
  }
}

// A backup a profile mend took also holds the profile file it may put back.
TEST_F(DescribeBackups, ListsEveryFileTheBackupHolds) {
  // The profile file lies in the folder "other" but is listed by its bare name. The manifest marks
  // fast.config.toml as false, meaning there was no such file, so it is not in the list.
  const fs::path backup = paths.backups_dir / "backup-20261216-090000";
  write_file(backup / "config.toml", "profile = \"work\"\n");
  write_file(backup / "other" / "work.config.toml", "model = \"w\"\n");
  write_file(backup / "manifest.json",
             R"({"config_existed":true,"models_existed":false,)"
             R"("other_files":{"fast.config.toml":false,"work.config.toml":true}})");
  const auto described = describe_backups(ctx);
  ASSERT_TRUE(described) << described.error().display_text();
  ASSERT_EQ(described->backups.size(), 1u);
  EXPECT_EQ(described->backups[0].files,
            (std::vector<std::string>{"config.toml", "work.config.toml"}));
  EXPECT_TRUE(described->backups[0].restorable) << described->backups[0].problem.value_or("");
}

TEST_F(DescribeBackups, NoBackupsFolderIsAnEmptyListAndNoHomeAnError) {
  const auto none = describe_backups(ctx);
  ASSERT_TRUE(none);
  EXPECT_EQ(Json(*none), Json::parse(R"({"backups":[]})"));
  // Describing backups only reads: it must not create the Codex folder.
  EXPECT_FALSE(fs::exists(paths.codex_dir));

  // Replaces the lookup of the home directory with one that finds none. This comes last because
  // the first half needs a home.
  ctx.home_dir = [] { return std::optional<fs::path>(); };
  const auto homeless = describe_backups(ctx);
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error().code(), "home_dir_missing");
}

TEST_F(DescribeBackups, SaysWhichBackupsARestoreWouldRefuseAndWhy) {
  const ScopedTimeZone zone("CST-8");
  const fs::path backups = paths.backups_dir;
  const std::string config = "model = \"m\"\nmodel_provider = \"mine\"\n";
  // Writes one backup folder. The configuration is the same each time, so the cases differ only in
  // the manifest and in whether models.json is there.
  const auto make = [&](const fs::path& dir, const char* manifest, bool with_models) {
    write_file(dir / "config.toml", config);
    if (with_models) write_file(dir / "models.json", "{}");
    write_file(dir / "manifest.json", manifest);
  };
  make(backups / "backup-20261216-090000", "{}", true);
  // This manifest is cut off in the middle. The provider can still be shown, as it is read from
  // config.toml.
  make(backups / "backup-20261215-090000", "{\"config_existed\":", true);
  // The same "{}" manifest as in the first backup, now without models.json. A flag the manifest
  // leaves out does not excuse a missing file, so this one is refused.
  make(backups / "backup-20261214-090000", "{}", false);
  // A backup folder that is a link out of the backups folder.
  const fs::path outside = t.home.home() / "outside";
  write_file(outside / "config.toml", "model_provider = \"outside\"\n");
  write_file(outside / "models.json", "{}");
  write_file(outside / "manifest.json", "{}");
  // The folder behind the link is complete, yet nothing in it may be reported: the case expects no
  // provider and no files.
  fs::create_directory_symlink(outside, backups / "backup-20261213-090000");

  const struct {
    const char* name;
    const char* problem;  // null for a backup a restore takes
    const char* code;
    std::optional<std::string> provider;
    std::vector<std::string> files;
  } cases[] = {
      {"backup-20261216-090000", nullptr, nullptr, "mine", {"config.toml", "models.json"}},
      {"backup-20261215-090000",
       "这个备份的清单文件已损坏，无法恢复。",
       "backup_unreadable",
       "mine",
       {"config.toml", "models.json"}},
      {"backup-20261214-090000",
       "备份缺少必要文件，已停止恢复。",
       "backup_corrupt",
       "mine",
       {"config.toml"}},
      {"backup-20261213-090000",
       "备份位置不在 Codex 配置目录中，已停止操作。",
       "backup_location_unsafe",
       std::nullopt,
       {}},
  };
  const auto described = describe_backups(ctx);
  ASSERT_TRUE(described) << described.error().display_text();
  // The cases are written newest first, in the order of the answer, so the two can be compared by
  // position once the sizes match.
  ASSERT_EQ(described->backups.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const BackupDescription& d = described->backups[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.restorable, c.problem == nullptr);
    // A null problem has to become an empty optional here, since building a std::string from a
    // null pointer is undefined.
    EXPECT_EQ(d.problem, c.problem ? std::optional<std::string>(c.problem) : std::nullopt);
    EXPECT_EQ(d.provider, c.provider);
    EXPECT_EQ(d.files, c.files);
    // The restore itself refuses each one the same way, and says why in its
    // own words, not as a server's reply.
    const auto preview = preview_restore_backup(ctx, t.sessions, c.name);
    EXPECT_EQ(preview.has_value(), c.problem == nullptr);
    // Only refused backups get here, so the null code and problem of the first case are not
    // compared with text.
    if (!preview) {
      EXPECT_EQ(preview.error().code(), c.code);
      EXPECT_EQ(preview.error().to_ui().message, c.problem);
    }
  }
  // In the JSON a missing problem is written as an explicit null, so the page always finds the
  // key.
  const Json first = Json(*described)["backups"][0];
  EXPECT_EQ(first["restorable"], true);
  EXPECT_EQ(first["problem"], Json(nullptr));
}

TEST_F(DescribeBackups, OrderedByRecordedTimeWithNamesThatAreNoTimeLast) {
  const ScopedTimeZone zone("CST-8");
  const fs::path backups = paths.backups_dir;
  // Nine real backups, one a copy renamed by hand whose manifest still says
  // when it was taken, and names that are no time.
  for (int day = 1; day <= 8; ++day) {
    // Pads the day to two digits: day 3 gives "20261203-090000".
    const std::string stamp =
        "202612" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-090000";
    write_file(
        backups / ("backup-" + stamp) / "manifest.json",
        R"({"config_existed":false,"created_at":")" + stamp + R"(","models_existed":false})");
  }
  // The recorded time, 9 December, is later than the other eight, so this folder comes first
  // although its name holds no time.
  write_file(backups / "backup-kept-copy" / "manifest.json",
             R"({"config_existed":false,"created_at":"20261209-090000","models_existed":false})");
  // One of these looks like a stamp but has hour 25, so it ranks with the names that are no time.
  for (const char* odd : {"backup-hello", "backup-20261216-250000", "backup-zzz"}) {
    write_file(backups / odd / "manifest.json", "{}");
  }

  // Twelve folders exist but eight are listed. The nine with a time rank first, so 1 December
  // falls off the end and the three odd names get no place.
  const std::vector<std::string> expected = {"backup-kept-copy",       "backup-20261208-090000",
                                             "backup-20261207-090000", "backup-20261206-090000",
                                             "backup-20261205-090000", "backup-20261204-090000",
                                             "backup-20261203-090000", "backup-20261202-090000"};
  const auto listed = list_backups(backups);
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const BackupInfo& info : *listed) names.push_back(info.name);
  EXPECT_EQ(names, expected);

  // The descriptions must follow the same order and the same limit as the plain list.
  const auto described = describe_backups(ctx);
  ASSERT_TRUE(described);
  names.clear();
  for (const BackupDescription& d : described->backups) names.push_back(d.name);
  EXPECT_EQ(names, expected);

  // With no time among them, names that are no time still list, greatest
  // bytes first.
  EXPECT_EQ(newest_backups(std::vector<BackupInfo>{backup_info(backups, "backup-hello"),
                                                   backup_info(backups, "backup-zzz"),
                                                   backup_info(backups, "backup-20261216-250000")}),
            (std::vector<BackupInfo>{backup_info(backups, "backup-zzz"),
                                     backup_info(backups, "backup-hello"),
                                     backup_info(backups, "backup-20261216-250000")}));
}

}  // namespace
}  // namespace cxa::codexconfig
