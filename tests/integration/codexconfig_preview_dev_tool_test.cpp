// The previews, the configuration check and its mend, and the backup
// descriptions, end to end through the developer tool. A preview writes
// nothing at all; no secret leaves config.toml in any answer, error, event or
// file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig/secret_mask.hpp"
#include "codexconfig_dev_tool.hpp"
#include "support/diff_apply.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

// Plants a config.toml with a relay provider and a bearer token in a temporary Codex home, then
// runs developer tool commands on it and compares their answers with the disk. Listings of the
// home taken before and after a preview show whether it touched a file. A preview's diff is
// applied to the masked old text and must give the masked text of the file the matching write
// leaves. Each test starts again from the planted file, and within a test the order of calls
// matters, because writes and fixes change what later calls see.
const std::string kOldToken = "relay-old-token-abcdefghijklmnop";

// A user's file: an old relay line that current Codex refuses.
const std::string kOldConfig =
    "model = \"gpt-4o\"\n"
    "model_provider = \"relay\"\n"
    "\n"
    "[model_providers.relay]\n"
    "name = \"relay\"\n"
    "base_url = \"https://relay.example/v1\"\n"
    "wire_api = \"chat\"\n"
    "env_key = \"RELAY_API_KEY\"\n"
    "experimental_bearer_token = \"" +
    kOldToken +
    "\"\n"
    "\n"
    "[profiles.fast]\n"
    "model = \"gpt-4o-mini\"\n";

// Every entry under `root` with its kind, size and modification time.
std::vector<std::string> listing(const fs::path& root) {
  // The nanosecond modification time shows up a rewrite with the same bytes, and directories are
  // listed too, so adding and removing a file below the root's first level still leaves a trace.
  // lstat describes a symbolic link itself, not its target.
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    entries.push_back(entry.path().string() + " " + std::to_string(info.st_mode) + " " +
                      std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                      "." + std::to_string(info.st_mtim.tv_nsec));
  }
  // Directory iteration has no fixed order, so two listings can be compared only once sorted.
  std::ranges::sort(entries);
  return entries;
}

class ConfigPreviewDevTool : public ConfigDevTool {
 protected:
  void SetUp() override {
    // The base set-up runs first because the lines below use what it prepares. The old token goes
    // on the end of `secrets`, so that `secrets[1]`, the DeepSeek key in these tests, keeps its
    // index.
    ConfigDevTool::SetUp();
    secrets.push_back(kOldToken);
    fs::create_directories(codex);
    write_file(codex / "config.toml", kOldConfig);
  }
};

TEST_F(ConfigPreviewDevTool, PreviewsShowTheWriteAndWriteNothing) {
  // Taken before both previews and compared once after them, so a change made by either one fails
  // the test.
  const std::vector<std::string> before = listing(home.home());

  const DevToolRun deepseek = invoke("preview_deepseek_config", {{"apiKey", secrets[1]}});
  ASSERT_EQ(deepseek.exit_code, 0) << deepseek.out << deepseek.err;
  const Json preview = deepseek.answer();
  ASSERT_EQ(preview["files"].size(), 2u);
  const Json& config = preview["files"][0];
  EXPECT_EQ(config["path"], (codex / "config.toml").string());
  EXPECT_EQ(config["existed"], true);
  EXPECT_EQ(config["changed"], true);
  const std::string diff = config["diff"];
  EXPECT_TRUE(diff.starts_with("--- a/config.toml\n+++ b/config.toml\n@@ -1,")) << diff;
  // A masked secret keeps its first three and last four characters:
  // relay-old-token-abcdefghijklmnop becomes rel…mnop. The new key is an added line, while the old
  // token is an unchanged context line, which has to be masked just the same.
  EXPECT_NE(diff.find("+experimental_bearer_token = \"sk-…6789\"\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find(" experimental_bearer_token = \"rel…mnop\"\n"), std::string::npos) << diff;
  const Json& models = preview["files"][1];
  EXPECT_EQ(models["path"], (codex / "models.json").string());
  EXPECT_EQ(models["existed"], false);
  EXPECT_EQ(models["changed"], true);
  // No models.json exists yet, so its diff starts from /dev/null, as for a new file.
  EXPECT_TRUE(models["diff"].get<std::string>().starts_with("--- /dev/null\n+++ b/models.json\n"));
  // The check of the file the write would leave: the old line's faults
  // stay, and the writer adds none of its own.
  std::vector<std::string> ids;
  for (const Json& finding : preview["findings"]) ids.push_back(finding["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"wire-api-chat", "profile-tables"}));

  const DevToolRun newapi =
      invoke("preview_newapi_config", {{"token", kRelayToken}, {"model", "gpt-4o-mini"}});
  ASSERT_EQ(newapi.exit_code, 0) << newapi.out << newapi.err;
  ASSERT_EQ(newapi.answer()["files"].size(), 1u);
  // The restore preview further down counts the same ten lines as removed.
  EXPECT_EQ(newapi.answer()["files"][0]["addedLines"], 10);
  EXPECT_EQ(newapi.answer()["notice"], Json(nullptr));

  EXPECT_EQ(listing(home.home()), before);

  // Then the write: its bytes are what the preview showed.
  const DevToolRun written =
      invoke("write_newapi_config", {{"token", kRelayToken}, {"model", "gpt-4o-mini"}});
  ASSERT_EQ(written.exit_code, 0) << written.out;
  EXPECT_EQ(written.answer()["notice"], Json(nullptr));
  // The written file holds both tokens in full, but the diff holds their masked forms. Both sides
  // are therefore masked first; on the raw text the diff's context lines would not match.
  const std::vector<std::string> masks = {kRelayToken, kOldToken};
  EXPECT_EQ(cxa::test::apply_unified_diff(cxa::codexconfig::mask_secrets(kOldConfig, masks),
                                          newapi.answer()["files"][0]["diff"].get<std::string>()),
            cxa::codexconfig::mask_secrets(file_text(codex / "config.toml"), masks));

  // A preview of restoring that backup shows the old file coming back.
  const std::string backup = written.answer()["backup"]["name"];
  // The write has changed the home, so the restore preview needs a fresh listing to be compared
  // with.
  const auto after_write = listing(home.home());
  const DevToolRun restore = invoke("preview_restore_backup", {{"backupName", backup}});
  ASSERT_EQ(restore.exit_code, 0) << restore.out;
  // Going back undoes the write, so its ten added lines now count as removed. The second file is
  // still listed, marked as unchanged.
  EXPECT_EQ(restore.answer()["files"][0]["removedLines"], 10);
  EXPECT_EQ(restore.answer()["files"][1]["changed"], false);
  EXPECT_EQ(listing(home.home()), after_write);
}

TEST_F(ConfigPreviewDevTool, AFileThatDoesNotParseIsReplacedWholeAndBothAnswersSaySo) {
  // The first line lacks its closing quote and the table header its bracket, so no TOML parser
  // accepts the text.
  const std::string broken =
      "model = \"unterminated\n"
      "[model_providers.relay\n"
      "experimental_bearer_token = \"" +
      kOldToken + "\"\n";
  const std::vector<std::pair<std::string, Json>> lines = {
      {"deepseek_config", {{"apiKey", secrets[1]}}},
      {"newapi_config", {{"token", kRelayToken}, {"model", "gpt-4o-mini"}}},
  };
  for (const auto& [suffix, args] : lines) {
    SCOPED_TRACE(suffix);
    // The write of the previous round left a file that parses, so the broken one is put back
    // before the next command is tried.
    write_file(codex / "config.toml", broken);
    const DevToolRun preview = invoke("preview_" + suffix, args);
    ASSERT_EQ(preview.exit_code, 0) << preview.out << preview.err;
    EXPECT_EQ(preview.answer()["notice"], "当前配置文件无法解析，写入会整体替换它。");
    // The token has to be masked although the file around it cannot be parsed.
    EXPECT_NE(preview.answer()["files"][0]["diff"].get<std::string>().find(
                  "-experimental_bearer_token = \"rel…mnop\"\n"),
              std::string::npos);

    const DevToolRun written = invoke("write_" + suffix, args);
    ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
    const std::string backup = written.answer()["backup"]["name"];
    EXPECT_EQ(written.answer()["notice"],
              "原配置文件无法解析，已整体替换；原文件保存在备份 " + backup + " 中。");
    // The backup keeps the broken file byte for byte, token included, since it is the one copy
    // left after the replacement.
    EXPECT_EQ(file_text(codex / "backups" / backup / "config.toml"), broken);
    EXPECT_EQ(written.answer()["config"]["parseable"], true);

    // Over the file it wrote, a write has nothing of the kind to say.
    EXPECT_EQ(invoke("preview_" + suffix, args).answer()["notice"], Json(nullptr));
  }
}

TEST_F(ConfigPreviewDevTool, PreviewsFailAsTheirWritesDo) {
  const std::vector<std::pair<std::string, Json>> pairs = {
      {"deepseek_config", {{"apiKey", "short"}}},
      {"newapi_config", {{"token", kRelayToken}, {"model", "bad\"model"}}},
  };
  // Whole answers are compared, so a preview has to give the same code, message and detail as its
  // write, not merely fail too.
  for (const auto& [suffix, args] : pairs) {
    const DevToolRun preview = invoke("preview_" + suffix, args);
    const DevToolRun write = invoke("write_" + suffix, args);
    EXPECT_EQ(preview.exit_code, 1) << suffix;
    EXPECT_EQ(preview.answer(), write.answer()) << suffix;
  }
  // Takes the place of the working script route; without the setup script the DeepSeek preview
  // cannot be built.
  server.route("/api-docs/codex-deepseek-setup.sh", Reply::text(404, "gone"));
  const DevToolRun unreachable = invoke("preview_deepseek_config", {{"apiKey", secrets[1]}});
  EXPECT_EQ(unreachable.exit_code, 1);
  EXPECT_EQ(unreachable.answer()["code"], "network_error");

  // The first name would climb out of the backups directory and is refused for its form. The
  // second is well formed but names no backup, which gives a different code.
  for (const auto& [name, code] :
       {std::pair{"../..", "invalid_backup_name"}, {"backup-20990101-000000", "backup_missing"}}) {
    const DevToolRun restore = invoke("preview_restore_backup", {{"backupName", name}});
    EXPECT_EQ(restore.exit_code, 1);
    EXPECT_EQ(restore.answer()["code"], code) << name;
  }
  // The failed writes above ended before they made a backup, so not even the directory exists.
  EXPECT_FALSE(fs::exists(codex / "backups"));
}

TEST_F(ConfigPreviewDevTool, CheckFindsTheFaultsAndTheFixMendsTheFixableOne) {
  const DevToolRun check = invoke("check_codex_config");
  ASSERT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(check.answer()["findings"][0], Json::parse(R"({"id":"wire-api-chat","severity":"error",
                "message":"提供方 relay 设置了 wire_api = \"chat\"，当前版本的 Codex 已不再支持，需要改为 \"responses\"。",
                "line":7,"fixable":true})"));
  // The answer is held in a local so that it outlives the loop over its findings. The ids keep
  // their order, which the comparisons below check as well.
  const auto ids_of = [](const DevToolRun& run) {
    const Json answer = run.answer();
    std::vector<std::string> ids;
    for (const Json& finding : answer["findings"]) ids.push_back(finding["id"]);
    return ids;
  };
  EXPECT_EQ(ids_of(check), (std::vector<std::string>{"wire-api-chat", "env-key-unset",
                                                     "profile-tables", "two-credentials"}));
  // A variable this process has, or the Codex home's .env sets, is seen.
  EXPECT_EQ(ids_of(invoke("check_codex_config", Json::object(), {{"RELAY_API_KEY", "x"}})),
            (std::vector<std::string>{"wire-api-chat", "profile-tables", "two-credentials"}));
  // This file stays for the rest of the test, which is why env-key-unset is also missing from the
  // check after the fix.
  write_file(codex / ".env", "RELAY_API_KEY=from-env-file\n");
  EXPECT_EQ(ids_of(invoke("check_codex_config")),
            (std::vector<std::string>{"wire-api-chat", "profile-tables", "two-credentials"}));

  // An id the check does report, but which cannot be fixed, is refused with the same code as an
  // unknown id.
  const DevToolRun refused = invoke("fix_codex_config", {{"ids", {"env-key-unset"}}});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.answer()["code"], "invalid_argument");
  EXPECT_EQ(invoke("fix_codex_config", {{"ids", {"no-such-check"}}}).answer()["code"],
            "invalid_argument");
  EXPECT_FALSE(fs::exists(codex / "backups"));

  // The fix's preview: the diff the fix then writes, a token masked, and
  // nothing touched; its refusals are the fix's own.
  const std::vector<std::string> untouched = listing(home.home());
  const DevToolRun preview = invoke("preview_fix_codex_config", {{"ids", {"wire-api-chat"}}});
  ASSERT_EQ(preview.exit_code, 0) << preview.out;
  EXPECT_EQ(listing(home.home()), untouched);
  // Searches the tool's whole standard output, not just the diff.
  EXPECT_EQ(preview.out.find(kOldToken), std::string::npos);
  EXPECT_EQ(preview.answer()["files"].size(), 1u);
  EXPECT_EQ(invoke("preview_fix_codex_config", {{"ids", {"env-key-unset"}}}).answer()["code"],
            "invalid_argument");
  // An empty list of ids is an error, not a fix with nothing to do. It is written Json::array()
  // because bare braces would not make an array.
  EXPECT_EQ(invoke("preview_fix_codex_config", {{"ids", Json::array()}}).answer()["code"],
            "invalid_argument");

  const DevToolRun fixed = invoke("fix_codex_config", {{"ids", {"wire-api-chat"}}});
  ASSERT_EQ(fixed.exit_code, 0) << fixed.out;
  const std::vector<std::string> masks = {kOldToken};
  EXPECT_EQ(cxa::test::apply_unified_diff(cxa::codexconfig::mask_secrets(kOldConfig, masks),
                                          preview.answer()["files"][0]["diff"].get<std::string>()),
            cxa::codexconfig::mask_secrets(file_text(codex / "config.toml"), masks));
  EXPECT_EQ(fixed.answer()["ok"], true);
  const std::string backup = fixed.answer()["backup"]["name"];
  EXPECT_EQ(file_text(codex / "backups" / backup / "config.toml"), kOldConfig);
  // Swaps the six characters of "chat", quotes included, and leaves the rest alone. The comparison
  // is byte for byte, so a fix that reordered or reformatted other lines would fail here.
  std::string expected = kOldConfig;
  expected.replace(expected.find("\"chat\""), 6, "\"responses\"");
  EXPECT_EQ(file_text(codex / "config.toml"), expected);
  EXPECT_EQ(ids_of(invoke("check_codex_config")),
            (std::vector<std::string>{"profile-tables", "two-credentials"}));

  // Nothing left to mend: an answer saying so, and no new backup.
  const DevToolRun again = invoke("fix_codex_config", {{"ids", {"wire-api-chat"}}});
  // The id is still a valid argument although the fault is gone, so this succeeds, unlike the
  // refusals above. The single backup is the one the first fix made.
  ASSERT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(again.answer()["backup"], Json(nullptr));
  EXPECT_EQ(again.answer()["config"]["backups"].size(), 1u);
}

TEST_F(ConfigPreviewDevTool, DescribeBackupsNamesWhatEachBackupHeld) {
  const DevToolRun first =
      invoke("write_newapi_config", {{"token", kRelayToken}, {"model", "gpt-4o-mini"}});
  ASSERT_EQ(first.exit_code, 0) << first.out;
  // Each write backs up the file it finds: the first saves the planted relay file, this one saves
  // what the newapi write left.
  const DevToolRun second = invoke("write_deepseek_config", {{"apiKey", secrets[1]}});
  ASSERT_EQ(second.exit_code, 0) << second.out;

  const DevToolRun described = invoke("describe_backups");
  ASSERT_EQ(described.exit_code, 0) << described.out;
  const Json backups = described.answer()["backups"];
  const Json listed = invoke("read_codex_config").answer()["backups"];
  ASSERT_EQ(backups.size(), 2u);
  ASSERT_EQ(listed.size(), 2u);
  // Both commands must list the backups in the same order, since entries are matched by index.
  for (std::size_t i = 0; i < backups.size(); ++i) {
    EXPECT_EQ(backups[i]["name"], listed[i]["name"]);
    EXPECT_EQ(backups[i]["createdAt"], listed[i]["createdAt"]);
    EXPECT_TRUE(backups[i]["takenAt"].is_string());
  }
  // Newest first: the backup the DeepSeek write took holds the relay line.
  EXPECT_EQ(backups[0]["provider"], "newapi");
  EXPECT_EQ(backups[0]["model"], "gpt-4o-mini");
  // The newapi write touches config.toml alone, so there was no models.json to save when the
  // second backup was taken.
  EXPECT_EQ(backups[0]["files"], Json::parse(R"(["config.toml"])"));
  EXPECT_EQ(backups[1]["provider"], "relay");
  EXPECT_EQ(backups[1]["model"], "gpt-4o");
}

}  // namespace
}  // namespace cxa::test::codex_config
