// The Codex configuration commands end to end through the developer tool:
// a temporary home, --settings pointing at a local relay and setup script,
// and a fake system opener. A real-world config.toml (MCP servers, projects,
// hooks, plugins, comments) must keep every byte outside the written keys.
#include "codexconfig_dev_tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig/provider_config.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"
#include "unit/codexconfig/toml_checks.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

// Runs the developer tool on a temporary home, then checks its exit code, its JSON answer and the
// bytes left on disk. The home lasts for one whole test, so a later command works on what an
// earlier one wrote: a write's answer names the backup that a restore then takes. This sample is
// both the input and the yardstick of the provider switch. It mixes what an edit could spoil: CRLF
// line ends, comments behind values, a multi-line array and string, a non-ASCII table name, and a
// last line with no line end.
const std::string kRealWorldConfig =
    "# ~/.codex/config.toml — managed by hand, please keep my comments!\r\n"
    "model = \"gpt-5-codex\"\r\n"
    "model_provider = \"openai\"\r\n"
    "approval_policy = \"on-request\"   # ask before running commands\r\n"
    "sandbox_mode = \"workspace-write\"\r\n"
    "notify = [\"terminal-notifier\", \"-title\", \"Codex\"]\r\n"
    "\r\n"
    "[sandbox_workspace_write]\r\n"
    "network_access = true\r\n"
    "\r\n"
    "# --- MCP servers ---\r\n"
    "[mcp_servers.github]\r\n"
    "command = \"npx\"\r\n"
    "args = [\r\n"
    "  \"-y\",\r\n"
    "  \"@modelcontextprotocol/server-github\",\r\n"
    "]\r\n"
    "env = { \"GITHUB_PERSONAL_ACCESS_TOKEN\" = \"ghp_placeholder\" }\r\n"
    "startup_timeout_sec = 20\r\n"
    "\r\n"
    "[mcp_servers.context7]\r\n"
    "url = 'https://mcp.context7.com/mcp'\r\n"
    "\r\n"
    "[projects.\"/Users/me/src/app\"]\r\n"
    "trust_level = \"trusted\"\r\n"
    "\r\n"
    "[projects.\"/Users/me/src/项目\"]\r\n"
    "trust_level = \"trusted\"\r\n"
    "\r\n"
    "[[hooks.post_tool_use]]\r\n"
    "matcher = \"apply_patch\"\r\n"
    "command = [\"bash\", \"-lc\", \"\"\"\r\n"
    "cargo fmt --all\r\n"
    "\"\"\"]\r\n"
    "\r\n"
    "[plugins.\"superpowers@official\"]\r\n"
    "enabled = true\r\n"
    "\r\n"
    "[model_providers.openrouter]\r\n"
    "name = \"OpenRouter\"\r\n"
    "base_url = \"https://openrouter.ai/api/v1\"\r\n"
    "env_key = \"OPENROUTER_API_KEY\"\r\n"
    "\r\n"
    "[profiles.review]\r\n"
    "model = \"o3\"\r\n"
    "model_reasoning_effort = \"high\"\r\n"
    "# end of file, no line end after this comment";

TEST_F(ConfigDevTool, ReadWithoutACodexHome) {
  const DevToolRun run = invoke("read_codex_config");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json answer = run.answer();
  EXPECT_EQ(answer["path"], (codex / "config.toml").string());
  EXPECT_EQ(answer["exists"], false);
  EXPECT_EQ(answer["status"], "未配置");
  EXPECT_EQ(answer["backups"], Json::array());
  // A read must not create the folder it reports as missing.
  EXPECT_FALSE(fs::exists(codex));
}

// Three commands change the home here, and each backs up what it found: the relay write saves the
// user's file, the DeepSeek write the relay's result, and the restore the DeepSeek result.
TEST_F(ConfigDevTool, SwitchingProvidersKeepsEveryOtherByteOfARealConfig) {
  fs::create_directories(codex);
  write_file(codex / "config.toml", kRealWorldConfig);

  // The relay first: its status and the token's models, then the write.
  const DevToolRun status = invoke("get_newapi_status");
  ASSERT_EQ(status.exit_code, 0) << status.out << status.err;
  EXPECT_EQ(status.answer()["reachable"], true);
  const DevToolRun models = invoke("list_newapi_models", {{"token", kRelayToken}});
  ASSERT_EQ(models.exit_code, 0) << models.out;
  EXPECT_EQ(models.answer()["models"], Json::parse(R"(["gpt-4o-mini","deepseek-chat"])"));

  const DevToolRun newapi =
      invoke("write_newapi_config", {{"token", kRelayToken}, {"model", "deepseek-chat"}});
  ASSERT_EQ(newapi.exit_code, 0) << newapi.out << newapi.err;
  EXPECT_EQ(newapi.answer()["config"]["status"], "已配置 newapi / deepseek-chat");
  const std::string after_newapi = file_text(codex / "config.toml");
  // This edit is not applied to a text; it tells the check below what a relay write sets. Its base
  // URL, wire API and token are left blank.
  const auto newapi_edit = cxa::codexconfig::provider_config_edit({.provider_id = "newapi",
                                                                   .model = "deepseek-chat",
                                                                   .base_url = "",
                                                                   .wire_api = "",
                                                                   .token = ""});
  // A lost line is acceptable when it assigned a key the write sets. `model = "gpt-5-codex"` may
  // go, as the model becomes deepseek-chat, but the approval_policy line with its trailing comment
  // may not.
  for (const std::string& line :
       cxa::codexconfig::testing::lost_lines(kRealWorldConfig, after_newapi)) {
    EXPECT_TRUE(cxa::codexconfig::testing::assigns_written_key(line, newapi_edit)) << line;
  }
  // Text added behind the last line would fail here, so the new table has to go in further up, and
  // with the file's own CRLF line ends.
  EXPECT_TRUE(after_newapi.ends_with("# end of file, no line end after this comment"));
  EXPECT_NE(after_newapi.find("\r\n[model_providers.newapi]\r\n"), std::string::npos);

  // Then DeepSeek over it, and back to the relay through the backup.
  const DevToolRun deepseek = invoke("write_deepseek_config", {{"apiKey", secrets[1]}});
  ASSERT_EQ(deepseek.exit_code, 0) << deepseek.out << deepseek.err;
  EXPECT_EQ(file_text(codex / "models.json"), kCatalogue);
  const std::string after_deepseek = file_text(codex / "config.toml");
  // This time just the model and provider lines may change. The relay's table, with its URL and
  // token, has to survive the switch to another provider.
  for (const std::string& line :
       cxa::codexconfig::testing::lost_lines(after_newapi, after_deepseek)) {
    EXPECT_TRUE(line.starts_with("model = ") || line.starts_with("model_provider = ")) << line;
  }

  // A write's backup holds the state before that write, so this name leads back to the relay's
  // config. models.json did not exist then, and the restore must remove the one DeepSeek wrote.
  const std::string backup = deepseek.answer()["backup"]["name"];
  const DevToolRun restored = invoke("restore_backup", {{"backupName", backup}});
  ASSERT_EQ(restored.exit_code, 0) << restored.out;
  EXPECT_EQ(file_text(codex / "config.toml"), after_newapi);
  EXPECT_FALSE(fs::exists(codex / "models.json"));

  const DevToolRun state = invoke("read_codex_config");
  ASSERT_EQ(state.exit_code, 0);
  // The restore backed up the DeepSeek file it replaced: three backups,
  // the newest holding that file.
  EXPECT_EQ(state.answer()["backups"].size(), 3u);
  // The list runs from newest to oldest, so index 0 is the backup made by the restore.
  const std::string newest = state.answer()["backups"][0]["name"];
  EXPECT_EQ(newest, restored.answer()["backup"]["name"]);
  EXPECT_EQ(file_text(codex / "backups" / newest / "config.toml"), after_deepseek);

  // The first backup still holds the user's own file, byte for byte.
  const std::string first_backup = newapi.answer()["backup"]["name"];
  EXPECT_EQ(file_text(codex / "backups" / first_backup / "config.toml"), kRealWorldConfig);
}

TEST_F(ConfigDevTool, RestoreRefusesNamesThatLeaveTheBackupsFolder) {
  // Seen from the backups folder, `../..` is the parent of the Codex home. The refused command
  // exits with 1 and still prints a JSON answer, compared whole here with its null detail.
  const DevToolRun run = invoke("restore_backup", {{"backupName", "../.."}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer(), Json::parse(R"({"code":"invalid_backup_name",
      "message":"备份名称不安全，已阻止恢复。","detail":null})"));
}

TEST_F(ConfigDevTool, OpenPathOpensTheCodexHomeOnlyForTheThreeAcceptedPaths) {
  fs::create_directories(codex);
  write_file(codex / "config.toml", "");
  const DevToolRun opened = invoke("open_path", {{"path", (codex / "config.toml").string()}});
  ASSERT_EQ(opened.exit_code, 0) << opened.out << opened.err;
  EXPECT_EQ(opened.answer(), Json(nullptr));
  // The file was asked for, but the opener receives the folder that holds it.
  EXPECT_EQ(fakes.calls("open"), FakeBin::Calls{{codex.string()}});

  // Being inside the Codex home is not enough: a file and a folder in it are refused too.
  for (const fs::path& refused : {codex / ".env", codex / "backups", home.home()}) {
    const DevToolRun run = invoke("open_path", {{"path", refused.string()}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.answer()["code"], "path_not_allowed");
  }
  // Still the one call from the accepted path: a refused path must not reach the opener.
  EXPECT_EQ(fakes.calls("open").size(), 1u);
}

TEST_F(ConfigDevTool, BrokenConfigIsAStateAndAWriteKeepsItInTheBackup) {
  fs::create_directories(codex);
  // The first string lacks its closing quote, so the text cannot be parsed as TOML. The second
  // line puts a secret into text that a parse error might quote.
  const std::string broken =
      "model = \"half\nexperimental_bearer_token = sk-oldsecretvalue1234567\n";
  write_file(codex / "config.toml", broken);
  const DevToolRun state = invoke("read_codex_config");
  ASSERT_EQ(state.exit_code, 0) << state.out;
  // A config that cannot be parsed is reported inside a successful answer, so the exit code stays
  // 0.
  EXPECT_EQ(state.answer()["parseable"], false);
  EXPECT_EQ(state.answer()["status"], "配置文件存在但无法解析");
  EXPECT_EQ(state.answer()["error"]["code"], "config_parse_error");
  // This token is not in the fixture's `secrets`, so invoke does not look for it and the test has
  // to.
  EXPECT_EQ(state.out.find("sk-oldsecretvalue1234567"), std::string::npos);

  const DevToolRun written =
      invoke("write_newapi_config", {{"token", kRelayToken}, {"model", "gpt-4o-mini"}});
  ASSERT_EQ(written.exit_code, 0) << written.out;
  EXPECT_EQ(written.answer()["config"]["parseable"], true);
  const std::string backup = written.answer()["backup"]["name"];
  EXPECT_EQ(file_text(codex / "backups" / backup / "config.toml"), broken);
}

}  // namespace
}  // namespace cxa::test::codex_config
