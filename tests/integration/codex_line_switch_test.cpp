// A switch of line judged by the Codex under test (the pinned release, put
// where detection finds it): the model catalogue follows the line, a model
// Codex has no metadata for is a warning the write and the check both give,
// the sessions a switch hides are counted in its preview and answer, and a
// fix is "fixed" only when Codex loads the result. Each row ends with a real
// turn of that Codex against the line's fake.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig_dev_tool.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_responses.hpp"
#include "support/temp_dir.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool any_contains(const std::vector<std::string>& texts, std::string_view part) {
  for (const std::string& text : texts) {
    if (contains(text, part)) return true;
  }
  return false;
}

class LineSwitch : public ConfigDevTool {
 protected:
  FakeResponses relay_line{server, {.prefix = "/v1", .answer = "relay"}};
  FakeResponses deepseek_line{server, {.prefix = "", .answer = "deepseek"}};
  fs::path installed = home.home() / ".local" / "bin" / "codex";
  TempDir workdir;

  void SetUp() override {
    ConfigDevTool::SetUp();
    ASSERT_TRUE(codex_cli_installed());
    fs::create_directories(installed.parent_path());
    fs::create_symlink(codex_cli_path(), installed);
  }

  Json ok(const std::string& command, const Json& args = Json::object()) {
    const DevToolRun run = invoke(command, args);
    EXPECT_EQ(run.exit_code, 0) << command << ": " << run.out << run.err;
    return run.answer();
  }

  // One turn of the Codex under test in this home, as a user would run it.
  CodexRun turn(const std::vector<std::string>& before_exec = {}) {
    std::vector<std::string> args = before_exec;
    for (std::string& arg : codex_exec_args(workdir.path(), "say hi")) {
      args.push_back(std::move(arg));
    }
    return run_codex(home.home(), args);
  }

  // A rollout file as Codex leaves one, for a session under `provider`.
  void add_session(const std::string& id, const std::string& provider) {
    const fs::path file = codex / "sessions" / "2026" / "12" / "01" /
                          ("rollout-2026-12-01T10-00-00-" + id + ".jsonl");
    fs::create_directories(file.parent_path());
    write_file(
        file,
        Json{
            {"timestamp", "2026-12-01T10:00:00.000Z"},
            {"type", "session_meta"},
            {"payload",
             {{"id", id}, {"timestamp", "2026-12-01T10:00:00.000Z"}, {"model_provider", provider}}}}
                .dump() +
            "\n");
  }
};

// DeepSeek first, then the relay's gpt-5.5: the DeepSeek catalogue setting
// goes (its file stays), the preview says so first, and Codex then runs the
// relay's model with its own metadata: no warning on the turn.
TEST_F(LineSwitch, TheCatalogueFollowsTheLineAndCodexWarnsOnNoTurn) {
  ok("write_deepseek_config", {{"apiKey", "sk-deepseek-devtool-0123456789"}});
  ASSERT_TRUE(contains(file_text(codex / "config.toml"), "model_catalog_json"));

  const Json preview =
      ok("preview_newapi_config", {{"token", kRelayToken}, {"model", " gpt-5.5 "}});
  const std::string summary = preview["summary"];
  EXPECT_TRUE(summary.starts_with("将配置 NewAPI 中转（newapi）：模型 gpt-5.5，令牌 sk-…"))
      << summary;
  EXPECT_TRUE(contains(summary, "移除 model_catalog_json")) << summary;
  EXPECT_TRUE(summary.ends_with("写入前会先备份当前配置。")) << summary;

  const Json written = ok("write_newapi_config", {{"token", kRelayToken}, {"model", " gpt-5.5 "}});
  const std::string config = file_text(codex / "config.toml");
  EXPECT_FALSE(contains(config, "model_catalog_json")) << config;
  EXPECT_TRUE(contains(config, "model = \"gpt-5.5\"")) << config;  // trimmed
  EXPECT_TRUE(fs::exists(codex / "models.json"));
  EXPECT_EQ(written["verification"]["status"], "accepted") << written["verification"].dump();

  const CodexRun run = turn();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.warnings(), std::vector<std::string>{});
  ASSERT_EQ(relay_line.posts().size(), 1u);
  EXPECT_EQ(relay_line.posts()[0].model(), "gpt-5.5");
}

// A relay model Codex's bundled catalogue lacks: Codex would run it on
// fallback metadata and warn on every turn, and the write, the check and the
// turn all say so.
TEST_F(LineSwitch, AModelWithoutMetadataIsAWarningOfTheWriteAndTheCheck) {
  const std::string model = "relay-only-model";
  const Json written = ok("write_newapi_config", {{"token", kRelayToken}, {"model", model}});
  const std::string warning =
      "Codex 没有模型 relay-only-model 的信息，将按通用设置运行，每次启动都会提示。";
  const Json& verification = written["verification"];
  EXPECT_EQ(verification["accepted"], true) << verification.dump();
  EXPECT_EQ(verification["status"], "warnings") << verification.dump();
  EXPECT_EQ(verification["warnings"], Json::array({warning})) << verification.dump();

  bool found = false;
  const Json check = ok("check_codex_config");
  for (const Json& finding : check["findings"]) {
    if (finding["id"] != "model-not-in-catalog") continue;
    found = true;
    EXPECT_EQ(finding["severity"], "warning");
    EXPECT_EQ(finding["message"], warning);
  }
  EXPECT_TRUE(found);

  const CodexRun run = turn();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(any_contains(run.warnings(), "Model metadata for `relay-only-model` not found"))
      << run.out;
}

// Sessions under the old line: the preview and the answer count the ones the
// switch hides, and the old line's table stays for them.
TEST_F(LineSwitch, ASwitchCountsTheSessionsItHides) {
  ok("write_deepseek_config", {{"apiKey", "sk-deepseek-devtool-0123456789"}});
  for (const std::string id :
       {"019b0000-0000-7000-8000-000000000001", "019b0000-0000-7000-8000-000000000002"}) {
    add_session(id, "deepseek");
  }
  add_session("019b0000-0000-7000-8000-000000000003", "newapi");
  const Json args = {{"token", kRelayToken}, {"model", "gpt-5.5"}};
  const Json preview = ok("preview_newapi_config", args);
  const Json written = ok("write_newapi_config", args);
  for (const Json& answer : {preview, written}) {
    const Json& change = answer["sessionSwitch"];
    EXPECT_EQ(change["fromProvider"], "deepseek") << change.dump();
    EXPECT_EQ(change["toProvider"], "newapi");
    EXPECT_EQ(change["hiddenSessions"], 2);
    EXPECT_EQ(change["shownSessions"], 1);
    EXPECT_EQ(change["complete"], true);
  }
  EXPECT_TRUE(contains(preview["summary"], "Codex 的会话列表将隐藏 deepseek 线路的 2 个会话"))
      << preview["summary"];
  EXPECT_TRUE(contains(file_text(codex / "config.toml"), "[model_providers.deepseek]"));
  // Writing the same line again switches nothing.
  EXPECT_TRUE(ok("write_newapi_config", args)["sessionSwitch"].is_null());
}

// The legacy `profile = "work"` Codex refuses: the fix moves [profiles.work]
// with its comments to work.config.toml, says how to use it, and is "fixed"
// because Codex now loads it; `codex -p work` then runs the profile's model.
TEST_F(LineSwitch, TheLegacyProfileIsFixedAndCodexRunsItWithP) {
  fs::create_directories(codex);
  write_file(
      codex / "config.toml",
      "profile = \"work\"\nmodel = \"gpt-5.5\"\nmodel_provider = \"relay\"\n\n"
      "[model_providers.relay]\nname = \"relay\"\nbase_url = \"" +
          relay_line.base_url() + "\"\nwire_api = \"responses\"\nexperimental_bearer_token = \"" +
          kRelayToken +
          "\"\n\n[profiles.work]\n# the work account's model\nmodel = \"codex-auto-review\"\n");
  EXPECT_NE(turn().exit_code, 0);  // refused as it is

  bool fixable = false;
  const Json check = ok("check_codex_config");
  for (const Json& finding : check["findings"]) {
    if (finding["id"] == "legacy-profiles") fixable = finding["fixable"];
  }
  ASSERT_TRUE(fixable);
  const Json ids = {{"ids", Json::array({"legacy-profiles"})}};
  const std::string summary = ok("preview_fix_codex_config", ids)["summary"];
  EXPECT_TRUE(contains(summary, "codex -p work")) << summary;

  const Json fixed = ok("fix_codex_config", ids);
  EXPECT_EQ(fixed["ok"], true) << fixed.dump();
  EXPECT_EQ(fixed["message"], "已修复所选问题，Codex 可以加载修复后的配置。");
  EXPECT_TRUE(contains(fixed["notice"], "codex -p work")) << fixed.dump();
  EXPECT_EQ(file_text(codex / "work.config.toml"),
            "# the work account's model\nmodel = \"codex-auto-review\"\n");
  EXPECT_FALSE(contains(file_text(codex / "config.toml"), "profile"));
  const Json backups = ok("describe_backups")["backups"];
  ASSERT_FALSE(backups.empty());

  const CodexRun run = turn({"-p", "work"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(relay_line.posts().size(), 1u);
  EXPECT_EQ(relay_line.posts()[0].model(), "codex-auto-review");
}

// A fix that leaves a refusal behind is not "fixed": the answer names what
// remains, in Codex's words.
TEST_F(LineSwitch, AFixCodexStillRefusesSaysWhatRemains) {
  fs::create_directories(codex);
  write_file(
      codex / "config.toml",
      "profile = \"work\"\nsandbox_mode = \"everything\"\n\n[profiles.work]\nmodel = \"m\"\n");
  const Json fixed = ok("fix_codex_config", {{"ids", Json::array({"legacy-profiles"})}});
  EXPECT_EQ(fixed["ok"], false) << fixed.dump();
  const std::string message = fixed["message"];
  EXPECT_TRUE(message.starts_with("已写入所选修复，但 Codex 仍拒绝加载配置：")) << message;
  EXPECT_TRUE(contains(message, "everything")) << message;
  EXPECT_EQ(fixed["verification"]["status"], "refused");
  EXPECT_FALSE(contains(file_text(codex / "config.toml"), "profile ="));
}

}  // namespace
}  // namespace cxa::test::codex_config
