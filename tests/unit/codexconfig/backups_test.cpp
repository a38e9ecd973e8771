/*
 * Pins down how backups of the Codex configuration are named, written, listed and restored, with
 * real files under a test home. The plain tests check text alone: the manifest's exact JSON, its
 * lenient reading, and names that sort by age. The fixture tests first call create_backup, or lay
 * out a backup directory by hand, then change the current files and restore. They restore either
 * through restore_backup_files, which takes a BackupInfo and writes directly, or through
 * restore_backup, which takes a name, checks it and backs up the current files first. The manifest
 * links the two halves: a flag of true makes the restore demand the file, and false makes it
 * delete the current one.
 */
#include "codexconfig/backups.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "codexconfig/commands.hpp"
#include "codexconfig/config_state.hpp"
#include "support/file_mode.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using testing::permission_bits;

// 2026-08-03 14:05:09 local time.
std::chrono::system_clock::time_point local_moment() {
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  // Months count from 0 in std::tm, so 7 is August, just as the year counts from 1900.
  parts.tm_mon = 7;
  parts.tm_mday = 3;
  parts.tm_hour = 14;
  parts.tm_min = 5;
  parts.tm_sec = 9;
  // A negative value lets mktime work out whether daylight saving time applies. A fixed 0 or 1
  // could shift the hour in some time zones, and the expected "140509" would no longer match.
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// GoogleTest builds a new fixture for each test, so no backup carries over from one test to the
// next. The order of the members matters: ctx and paths are both initialised from t, which
// therefore has to be declared first.
class Backups : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
};

TEST(BackupManifest, CompactAlphabeticalWithoutLineEnd) {
  // The text is compared byte for byte, so key order, spacing and a final newline all count. An
  // empty other_files map leaves its key out altogether instead of writing an empty object.
  EXPECT_EQ(manifest_text({.config_existed = false,
                           .created_at = "20260803-140509",
                           .models_existed = true,
                           .other_files = {}}),
            R"({"config_existed":false,"created_at":"20260803-140509","models_existed":true})");
}

TEST(BackupManifest, FlagsThatAreMissingOrNotBooleansCountAsTrue) {
  struct Case {
    const char* text;
    bool config;
    bool models;
  };
  // Just a JSON false gives false. The string "false", the number 0, null, a missing key and even
  // a document that is an array all count as true. This is the careful reading, because a restore
  // deletes the current file when the flag is false, but stops with an error when the flag is true
  // and the copy is missing.
  for (const Case& c : std::vector<Case>{
           {R"({"config_existed":false,"models_existed":false})", false, false},
           {R"({"models_existed":false,"created_at":"x","config_existed":true})", true, false},
           {R"({"config_existed":"false","models_existed":0})", true, true},
           {R"({"config_existed":null})", true, true},
           {"{}", true, true},
           {"[false,false]", true, true},
       }) {
    const auto manifest = parse_manifest(c.text);
    ASSERT_TRUE(manifest) << c.text;
    EXPECT_EQ(manifest->config_existed, c.config) << c.text;
    EXPECT_EQ(manifest->models_existed, c.models) << c.text;
  }
  // Text that is cut off is an error, unlike valid JSON of the wrong shape, which falls back to
  // true for both flags.
  const auto broken = parse_manifest("{\"config_existed\":");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code(), "json_error");
}

TEST(BackupName, SameSecondSuffixesSortNewestFirstAndBeforeTheNextSecond) {
  EXPECT_EQ(backup_name("20260803-140509", 1), "backup-20260803-140509");
  // The first backup of a second has no suffix and the next ones get their ordinal padded to three
  // digits. Without the padding "-10" would sort before "-9" as text; with it, "-009" comes before
  // "-010" and "-099" before "-100".
  EXPECT_EQ(backup_name("20260803-140509", 2), "backup-20260803-140509-002");
  // Taken in this order: each later one must come first in the listing.
  std::vector<std::string> taken = {backup_name("20260803-140508", 1)};
  // The ordinals sit where the number of digits changes and at the upper limit, which is where an
  // order by text would break first.
  for (int ordinal : {1, 2, 3, 9, 10, 11, 99, 100, 998, kMaxBackupsPerSecond}) {
    taken.push_back(backup_name("20260803-140509", ordinal));
  }
  taken.push_back(backup_name("20260803-140510", 1));
  std::vector<BackupInfo> infos;
  for (const auto& name : taken) infos.push_back(backup_info("/b", name));
  const auto listed = newest_backups(infos);
  // Twelve names go in, so this holds just as long as kListedBackups is at most 12; whatever
  // exceeds the limit is dropped from the oldest end.
  ASSERT_EQ(listed.size(), kListedBackups);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // The listing is the reverse of the order of taking: listed[0] is taken[11], the backup of
    // 14:05:10, listed[1] is taken[10], the highest ordinal of 14:05:09, and listed[2] is the one
    // with ordinal 998.
    EXPECT_EQ(listed[i].name, taken[taken.size() - 1 - i]);
  }
}

TEST_F(Backups, CopiesBothFilesPrivatelyAndWritesTheManifest) {
  write_file(paths.config_path, "model = \"x\"\n");
  // Both originals get modes that let others read them, so a copy that took over the mode of its
  // source would fail the 0600 checks below.
  fs::permissions(paths.config_path, fs::perms(0644));
  write_file(paths.models_path, "{\"models\":[]}");
  fs::permissions(paths.models_path, fs::perms(0666));

  const auto info = create_backup(paths, local_moment());
  ASSERT_TRUE(info) << info.error().display_text();
  EXPECT_EQ(info->name, "backup-20260803-140509");
  EXPECT_EQ(info->created_at, "20260803-140509");
  EXPECT_EQ(info->config_path, (paths.backups_dir / "backup-20260803-140509").string());

  const fs::path backup = paths.backups_dir / info->name;
  EXPECT_EQ(read_file(backup / "config.toml"), "model = \"x\"\n");
  // Readable by the owner alone, whatever the originals allowed.
  EXPECT_EQ(permission_bits(backup), 0700u);
  EXPECT_EQ(permission_bits(backup / "config.toml"), 0600u);
  EXPECT_EQ(permission_bits(backup / "models.json"), 0600u);
  EXPECT_EQ(permission_bits(paths.config_path), 0644u);  // the original is left alone
  EXPECT_EQ(read_file(backup / "models.json"), "{\"models\":[]}");
  EXPECT_EQ(read_file(backup / "manifest.json"),
            R"({"config_existed":true,"created_at":"20260803-140509","models_existed":true})");
}

TEST_F(Backups, NeitherFilePresentGivesAManifestOnly) {
  const auto info = create_backup(paths, local_moment());
  ASSERT_TRUE(info);
  const fs::path backup = paths.backups_dir / info->name;
  EXPECT_EQ(std::distance(fs::directory_iterator(backup), {}), 1);
  EXPECT_EQ(read_file(backup / "manifest.json"),
            R"({"config_existed":false,"created_at":"20260803-140509","models_existed":false})");
}

TEST_F(Backups, TwoBackupsInOneSecondDoNotClashAndTheFirstStaysIntact) {
  write_file(paths.config_path, "first");
  const auto first = create_backup(paths, local_moment());
  write_file(paths.config_path, "second");
  // The same moment is passed again, which forces the clash that two quick backups would cause.
  // The second one takes ordinal 2, and its created_at carries the suffix as well, so that it
  // still matches the directory name.
  const auto second = create_backup(paths, local_moment());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->name, "backup-20260803-140509-002");
  EXPECT_EQ(read_file(paths.backups_dir / first->name / "config.toml"), "first");
  EXPECT_EQ(read_file(paths.backups_dir / second->name / "config.toml"), "second");
  EXPECT_EQ(read_file(paths.backups_dir / second->name / "manifest.json"),
            R"({"config_existed":true,"created_at":"20260803-140509-002","models_existed":false})");
  const auto listed = list_backups(paths.backups_dir);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // Whole BackupInfo values are compared, so what the listing reads back from disk must equal what
  // create_backup returned.
  EXPECT_EQ((*listed)[0], *second);
  EXPECT_EQ((*listed)[1], *first);
}

TEST_F(Backups, AFailedBackupLeavesNoHalfMadeDirectory) {
  // Either file unreadable as a file: the backup fails and nothing of it
  // stays (a directory holding only config.toml would later list as a
  // backup and fail to restore).
  const struct {
    const char* what;
    bool config_is_dir;
  } cases[] = {{"config.toml is a directory", true}, {"models.json is a directory", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous round left, since config.toml has to change from a directory into a
    // plain file.
    fs::remove_all(paths.codex_dir);
    if (c.config_is_dir) {
      fs::create_directories(paths.config_path);
    } else {
      write_file(paths.config_path, "model = \"m\"\n");
      fs::create_directories(paths.models_path);
    }
    const auto info = create_backup(paths, local_moment());
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().code(), "file_error");
    // fs::is_empty throws for a path that does not exist, so this also expects the backups
    // directory itself to remain after the failure.
    EXPECT_TRUE(fs::is_empty(paths.backups_dir));
  }
}

TEST_F(Backups, RestoreBringsBackBothFilesAndRemovesFilesThatDidNotExist) {
  write_file(paths.config_path, "old config");
  // Taken while models.json does not exist yet, so the manifest records true for the config and
  // false for the models. The restore below therefore overwrites one file and deletes the other.
  const auto with_config = create_backup(paths, local_moment());
  ASSERT_TRUE(with_config);
  write_file(paths.config_path, "new config");
  write_file(paths.models_path, "new models");

  ASSERT_TRUE(restore_backup_files(paths, *with_config));
  EXPECT_EQ(read_file(paths.config_path), "old config");
  EXPECT_EQ(permission_bits(paths.config_path), 0600u);
  EXPECT_FALSE(fs::exists(paths.models_path));  // the backup says it did not exist
}

TEST(BackupManifest, OtherFilesOnlyWhenThereAreAnyAndOnlyPlainNames) {
  const BackupManifest manifest{
      .config_existed = true,
      .created_at = "20260803-140509",
      .models_existed = false,
      .other_files = {{"fast.config.toml", true}, {"slow.config.toml", false}}};
  const std::string text = manifest_text(manifest);
  EXPECT_EQ(text, R"({"config_existed":true,"created_at":"20260803-140509","models_existed":false,)"
                  R"("other_files":{"fast.config.toml":true,"slow.config.toml":false}})");
  EXPECT_EQ(parse_manifest(text)->other_files, manifest.other_files);
  // Three names are dropped because they hold a separator or are "..", while the rest of the
  // manifest still parses. "ok.toml" stays, and its value "no" counts as true by the same rule as
  // the two main flags.
  const auto unsafe = parse_manifest(
      R"({"other_files":{"../config.toml":false,"a/b":false,"..":true,"ok.toml":"no"}})");
  ASSERT_TRUE(unsafe);
  EXPECT_EQ(unsafe->other_files, (std::map<std::string, bool, std::less<>>{{"ok.toml", true}}));
}

// A mend that writes profile files beside config.toml backs them up with it;
// the restore puts back the one that existed and removes the one that did
// not.
TEST_F(Backups, OtherFilesOfAChangeAreBackedUpAndRestored) {
  write_file(paths.config_path, "old config");
  write_file(paths.codex_dir / "fast.config.toml", "model = \"f\"\n");
  // The extra names are relative to the Codex home. One exists and is copied below "other"; the
  // other does not, and is recorded as false without a copy.
  const auto info = create_backup(paths, local_moment(), {"fast.config.toml", "slow.config.toml"});
  ASSERT_TRUE(info) << info.error().display_text();
  const fs::path backup = paths.backups_dir / info->name;
  EXPECT_EQ(read_file(backup / "other" / "fast.config.toml"), "model = \"f\"\n");
  EXPECT_EQ(permission_bits(backup / "other" / "fast.config.toml"), 0600u);
  EXPECT_FALSE(fs::exists(backup / "other" / "slow.config.toml"));
  EXPECT_EQ(read_file(backup / "manifest.json"),
            R"({"config_existed":true,"created_at":"20260803-140509","models_existed":false,)"
            R"("other_files":{"fast.config.toml":true,"slow.config.toml":false}})");

  // All three files now differ from the backup in their own way: two have new content, and
  // slow.config.toml exists although the manifest says it did not.
  write_file(paths.config_path, "new config");
  write_file(paths.codex_dir / "fast.config.toml", "changed");
  write_file(paths.codex_dir / "slow.config.toml", "new");
  const auto plan = plan_restore(paths, *info);
  ASSERT_TRUE(plan);
  // Four are config.toml, models.json and the two extra names; files that the restore would delete
  // or that are absent count too.
  ASSERT_EQ(plan->files.size(), 4u);  // every file shows in a preview of the restore
  ASSERT_TRUE(restore_backup_files(paths, *info));
  EXPECT_EQ(read_file(paths.config_path), "old config");
  EXPECT_EQ(read_file(paths.codex_dir / "fast.config.toml"), "model = \"f\"\n");
  EXPECT_FALSE(fs::exists(paths.codex_dir / "slow.config.toml"));

  // A name that would leave the Codex home is refused before anything is made.
  const auto outside = create_backup(paths, local_moment(), {"../x"});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().code(), "backup_location_unsafe");
}

// A manifest edited to name other files of the home is not followed: a
// restore never removes .env or config.toml a second time on its word.
TEST_F(Backups, AManifestNamingOtherFilesOfTheHomeIsNotFollowed) {
  write_file(paths.config_path, "model = \"kept\"\n");
  write_file(paths.env_path, "HTTPS_PROXY=http://127.0.0.1:7890\n");
  const auto info = create_backup(paths, local_moment());
  ASSERT_TRUE(info);
  // Replaces the manifest of a good backup. The false flags would mean deletion if the names were
  // followed, and none of them holds a path separator, so a check for plain names alone would let
  // them through.
  write_file(paths.backups_dir / info->name / "manifest.json",
             R"({"config_existed":true,"models_existed":false,)"
             R"("other_files":{".env":false,"config.toml":false,"auth.json":false}})");
  const auto plan = plan_restore(paths, *info);
  ASSERT_TRUE(plan) << plan.error().display_text();
  // Just config.toml and models.json are left in the plan; none of the three added names reaches
  // it.
  EXPECT_EQ(plan->files.size(), 2u);
  ASSERT_TRUE(restore_backup_files(paths, *info));
  EXPECT_EQ(read_file(paths.config_path), "model = \"kept\"\n");
  EXPECT_EQ(read_file(paths.env_path), "HTTPS_PROXY=http://127.0.0.1:7890\n");
}

TEST_F(Backups, EmptyBackupRestoreDeletesBothFiles) {
  // With neither file present, both flags are false, which the restore takes as an instruction to
  // delete whatever stands there now.
  const auto empty = create_backup(paths, local_moment());
  ASSERT_TRUE(empty);
  write_file(paths.config_path, "c");
  write_file(paths.models_path, "m");
  ASSERT_TRUE(restore_backup_files(paths, *empty));
  EXPECT_FALSE(fs::exists(paths.config_path));
  EXPECT_FALSE(fs::exists(paths.models_path));
}

TEST_F(Backups, WithoutManifestBothFilesAreRequired) {
  const fs::path backup = paths.backups_dir / "backup-1";
  // Creates the directories above the file too, so the backup comes into being here without
  // create_backup and without a manifest.
  write_file(backup / "config.toml", "c");
  write_file(paths.config_path, "current");
  const auto result = restore_backup_files(paths, backup_info(paths.backups_dir, "backup-1"));
  ASSERT_FALSE(result);
  // With no manifest both files count as having existed. config.toml is there, so the error's
  // detail names models.json as the one that is missing.
  EXPECT_EQ(result.error().to_ui(), (UiError{"backup_corrupt", "备份缺少必要文件，已停止恢复。",
                                             (backup / "models.json").string()}));
  // The whole backup is read before anything is written: nothing restored.
  EXPECT_EQ(read_file(paths.config_path), "current");
}

TEST_F(Backups, AStringFalseInTheManifestStillRequiresTheFile) {
  const fs::path backup = paths.backups_dir / "backup-2";
  // The string counts as true, so the absent config.toml makes the backup corrupt. Read as false,
  // it would have deleted the current config.toml instead.
  write_file(backup / "manifest.json", R"({"config_existed":"false","models_existed":false})");
  write_file(paths.config_path, "current");
  const auto result = restore_backup_files(paths, backup_info(paths.backups_dir, "backup-2"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "backup_corrupt");
  EXPECT_EQ(read_file(paths.config_path), "current");
}

TEST_F(Backups, AManifestTheJsonReaderRefusesMakesTheBackupUnreadable) {
  // Besides plain nonsense, these are numbers too large for a double, inside an object and as the
  // whole document, and 10000 nested arrays. The last is well-formed JSON, but has to come back as
  // an error like the others instead of exhausting the stack.
  const std::string manifests[] = {
      "not json",
      R"({"config_existed":true,"created_at":1e999})",
      "-1e400",
      std::string(10000, '[') + std::string(10000, ']'),
  };
  write_file(paths.config_path, "current");
  for (const std::string& manifest : manifests) {
    // The nested arrays make 20000 characters, so the trace shows just the start of each manifest.
    SCOPED_TRACE(manifest.substr(0, 40));
    write_file(paths.backups_dir / "backup-3" / "manifest.json", manifest);
    const auto result = restore_backup_files(paths, backup_info(paths.backups_dir, "backup-3"));
    ASSERT_FALSE(result);
    // The backup's own file, not a server's reply.
    EXPECT_EQ(result.error().to_ui(),
              (UiError{"backup_unreadable", "这个备份的清单文件已损坏，无法恢复。",
                       (paths.backups_dir / "backup-3" / "manifest.json").string()}));
    EXPECT_EQ(read_file(paths.config_path), "current");
  }
}

TEST_F(Backups, AFailingSecondFileLeavesTheFirstRestored) {
  write_file(paths.config_path, "old config");
  write_file(paths.models_path, "old models");
  const auto backup = create_backup(paths, local_moment());
  ASSERT_TRUE(backup);
  write_file(paths.config_path, "new config");
  // The plain file has to go first, because the next line needs a directory of the same name.
  fs::remove(paths.models_path);
  write_file(paths.models_path / "blocker", "x");  // models.json is now a directory

  // The backup itself is complete, so the failure comes while writing. config.toml is written
  // before models.json and is not rolled back: a restore that fails at this stage can leave the
  // first file already replaced.
  const auto result = restore_backup_files(paths, *backup);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(read_file(paths.config_path), "old config");
}

TEST_F(Backups, RestoreByNameChecksTheNameFirst) {
  write_file(paths.config_path, "untouched");
  // Gives backup-1 a real directory, so the names below are not refused merely because there is
  // nothing to find. Its manifest would demand two missing files, so an error of backup_corrupt
  // would show that the name was checked too late.
  write_file(paths.backups_dir / "backup-1" / "manifest.json", "{}");
  // Both kinds of slash are refused, and so are two dots anywhere, even in "backup-..x" where they
  // are not a path step. The explicit length of 10 covers the 8 characters of "backup-1", the NUL
  // and the "x"; without it the string would end at the NUL and become a valid name.
  for (const std::string& name :
       {std::string("../backups/backup-1"), std::string("backup/1"), std::string("backup\\1"),
        std::string(".."), std::string("backup-..x"), std::string("backup-1\0x", 10)}) {
    const auto result = test::run_task(restore_backup(ctx, t.sessions, name));
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().to_ui(),
              (UiError{"invalid_backup_name", "备份名称不安全，已阻止恢复。", std::nullopt}))
        << name;
  }
  EXPECT_EQ(read_file(paths.config_path), "untouched");
}

TEST_F(Backups, RestoreByNameOfAMissingBackupOrAnEmptyName) {
  // This has to run before the backups directory is created: the same empty name gives a different
  // error once the directory exists, as the last part shows.
  const auto missing_dir = test::run_task(restore_backup(ctx, t.sessions, ""));
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().to_ui(),
            (UiError{"backup_missing", "没有找到这个备份。", std::nullopt}));

  fs::create_directories(paths.backups_dir);
  const auto missing = test::run_task(restore_backup(ctx, t.sessions, "backup-20990101-000000"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "backup_missing");

  // An empty name is the backups directory itself: no manifest, no files.
  const auto itself = test::run_task(restore_backup(ctx, t.sessions, ""));
  ASSERT_FALSE(itself);
  EXPECT_EQ(itself.error().code(), "backup_corrupt");
  // Both files are missing here, and the detail names config.toml, so that one is looked for
  // first.
  EXPECT_EQ(itself.error().to_ui().detail, (paths.backups_dir / "config.toml").string());
}

// A restore backs up the files it replaces first, like every other change:
// its answer names that backup, and restoring it undoes the restore.
TEST_F(Backups, RestoreByNameBacksUpTheCurrentFilesAndCanBeUndone) {
  write_file(paths.config_path, "model_provider = \"newapi\"\nmodel = \"m\"\n");
  const auto backup = create_backup(paths, local_moment());
  ASSERT_TRUE(backup);
  // Not valid TOML, on purpose: a broken config.toml must not stop the restore, and has to be
  // backed up byte for byte like any other.
  write_file(paths.config_path, "broken = \n");
  write_file(paths.models_path, "{\"models\":[]}");

  const auto result = test::run_task(restore_backup(ctx, t.sessions, backup->name));
  ASSERT_TRUE(result) << result.error().display_text();
  Json json;
  to_json(json, *result);
  EXPECT_EQ(json["ok"], true);
  EXPECT_EQ(json["message"], "已恢复所选备份。");
  EXPECT_EQ(json["config"]["status"], "已配置 newapi / m");
  EXPECT_FALSE(fs::exists(paths.models_path));
  ASSERT_TRUE(result->backup);
  // The backup taken by the restore gets a name of its own and does not replace the one being
  // restored.
  EXPECT_NE(result->backup->name, backup->name);
  EXPECT_EQ(read_file(paths.backups_dir / result->backup->name / "config.toml"), "broken = \n");

  const auto undone = test::run_task(restore_backup(ctx, t.sessions, result->backup->name));
  ASSERT_TRUE(undone) << undone.error().display_text();
  EXPECT_EQ(read_file(paths.config_path), "broken = \n");
  // models.json was deleted by the first restore, but it existed when that restore took its
  // backup, so undoing brings it back too.
  EXPECT_EQ(read_file(paths.models_path), "{\"models\":[]}");
  // Restoring does not consume a backup.
  ASSERT_TRUE(test::run_task(restore_backup(ctx, t.sessions, backup->name)));
  EXPECT_EQ(read_file(paths.config_path), "model_provider = \"newapi\"\nmodel = \"m\"\n");
}

// A backup that cannot be restored leaves no backup of its own behind.
TEST_F(Backups, ARefusedRestoreTakesNoBackup) {
  write_file(paths.config_path, "model = \"mine\"\n");
  // The flag promises a config.toml that the directory does not hold, which makes the restore fail
  // while it reads the backup.
  write_file(paths.backups_dir / "backup-1" / "manifest.json", R"({"config_existed":true})");
  const auto refused = test::run_task(restore_backup(ctx, t.sessions, "backup-1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "backup_corrupt");
  // The one entry is backup-1 itself. The backup has to be found restorable before the current
  // files are copied, or a second directory would appear here.
  EXPECT_EQ(std::distance(fs::directory_iterator(paths.backups_dir), fs::directory_iterator()), 1);
  EXPECT_EQ(read_file(paths.config_path), "model = \"mine\"\n");
}

TEST_F(Backups, BackupsThatLeadOutOfTheHomeAreRefused) {
  const fs::path outside = t.home.home() / "outside";
  fs::create_directories(outside);
  write_file(outside / "config.toml", "outside = true\n");
  write_file(paths.config_path, "model = \"mine\"\n");
  const UiError unsafe{"backup_location_unsafe", "备份位置不在 Codex 配置目录中，已停止操作。",
                       std::nullopt};

  // A backups folder that is a link out: no copy of the key lands there.
  fs::create_directory_symlink(outside, paths.backups_dir);
  const auto made = create_backup(paths, local_moment());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().to_ui(), unsafe);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  // An empty name means the backups directory itself, so here the link's target. It lacks
  // models.json, yet the error is about the location, which shows that this check comes before the
  // one for missing files.
  const auto restored = restore_backup_files(paths, backup_info(paths.backups_dir, ""));
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().to_ui(), unsafe);

  // A backup whose config.toml links out: its content is not restored.
  fs::remove(paths.backups_dir);
  // The missing config_existed counts as true, so the restore has to look at config.toml and
  // thereby meets the link.
  write_file(paths.backups_dir / "backup-1" / "manifest.json", R"({"models_existed":false})");
  fs::create_symlink(outside / "config.toml", paths.backups_dir / "backup-1" / "config.toml");
  const auto linked = restore_backup_files(paths, backup_info(paths.backups_dir, "backup-1"));
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().to_ui(), unsafe);
  EXPECT_EQ(read_file(paths.config_path), "model = \"mine\"\n");
}

TEST_F(Backups, AHomeThatIsALinkKeepsItsBackupsInside) {
  // ~/.codex linked into a dotfiles folder is the home itself, not a way out.
  const fs::path real = t.home.home() / "dotfiles" / "codex";
  fs::create_directories(real);
  // Has to come before the first write to config_path, which would create a plain directory at
  // codex_dir and leave no place for the link.
  fs::create_directory_symlink(real, paths.codex_dir);
  write_file(paths.config_path, "model = \"x\"\n");
  const auto made = create_backup(paths, local_moment());
  ASSERT_TRUE(made) << made.error().display_text();
  write_file(paths.config_path, "model = \"changed\"\n");
  ASSERT_TRUE(restore_backup_files(paths, *made));
  // Read through the real folder, not the link, to show that the restore wrote to the link's
  // target and did not replace the link with a directory.
  EXPECT_EQ(read_file(real / "config.toml"), "model = \"x\"\n");
}

TEST_F(Backups, NoHomeDirectory) {
  // ctx refers to t.ctx, so this replaces the home lookup for the call below. The missing home is
  // reported ahead of the missing backup-1, since without a home there is no directory to search.
  ctx.home_dir = [] { return std::optional<fs::path>(); };
  const auto result = test::run_task(restore_backup(ctx, t.sessions, "backup-1"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"home_dir_missing", "无法读取当前用户主目录。", std::nullopt}));
}

}  // namespace
}  // namespace cxa::codexconfig
