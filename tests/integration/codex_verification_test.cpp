// The installed Codex's own verdict, with the real Codex CLI (the pinned
// release in tests/codex-cli) installed where detection finds it
// (~/.local/bin/codex): every write answers whether that Codex loads the
// files it left, the check carries its refusal in its own words, and asking
// it sends no request anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig_dev_tool.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_responses.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

const std::string kRelayModel = "gpt-5.5";
const std::string kUntrusted = "approval_policy = \"untrusted\"\n";

class CodexVerdict : public ConfigDevTool {
 protected:
  // Every Responses request the relay or DeepSeek line would get.
  FakeResponses relay_line{server, {.prefix = "/v1", .answer = "relay"}};
  FakeResponses deepseek_line{server, {.prefix = "", .answer = "deepseek"}};
  fs::path installed = home.home() / ".local" / "bin" / "codex";

  void SetUp() override {
    ConfigDevTool::SetUp();
    ASSERT_TRUE(codex_cli_installed());
    fs::create_directories(installed.parent_path());
    fs::create_symlink(codex_cli_path(), installed);
  }

  // The answer of a command that must succeed, with no request sent to
  // either line while it ran (the setup script's fetch is no such request).
  Json answer_without_requests(const std::string& command, const Json& args = Json::object()) {
    const DevToolRun run = invoke(command, args);
    EXPECT_EQ(run.exit_code, 0) << command << ": " << run.out << run.err;
    EXPECT_EQ(relay_line.posts().size() + deepseek_line.posts().size(), 0u) << command;
    for (const auto& request : server.requests()) {
      EXPECT_TRUE(request.path == "/api-docs/codex-deepseek-setup.sh") << request.path;
    }
    return run.answer();
  }
};

TEST_F(CodexVerdict, EachWriteSaysTheInstalledCodexLoadsWhatItWrote) {
  const Json relay = answer_without_requests("write_newapi_config",
                                             {{"token", kRelayToken}, {"model", kRelayModel}});
  const Json& verification = relay["verification"];
  EXPECT_EQ(verification["codexPath"], installed.string());
  EXPECT_EQ(verification["codexVersion"], codex_cli_version());
  EXPECT_EQ(verification["accepted"], true) << verification.dump();
  EXPECT_EQ(verification["message"], "");

  const Json restored =
      answer_without_requests("restore_backup", {{"backupName", relay["backup"]["name"]}});
  // The backup held no configuration at all: Codex loads its defaults.
  EXPECT_EQ(restored["verification"]["accepted"], true) << restored.dump();
  EXPECT_FALSE(fs::exists(codex / "config.toml"));
}

// A file Codex refuses: the write still lands (an older Codex may refuse
// what a newer one needs), and says so in Codex's words; the check reports
// the same refusal as an error of its own.
TEST_F(CodexVerdict, ARefusedWriteIsWrittenAndSaysWhyAndTheCheckAgrees) {
  fs::create_directories(codex);
  write_file(codex / "config.toml", kUntrusted);
  const Json written = answer_without_requests("write_newapi_config",
                                               {{"token", kRelayToken}, {"model", kRelayModel}});
  const Json& verification = written["verification"];
  EXPECT_EQ(verification["accepted"], false) << verification.dump();
  EXPECT_EQ(verification["message"],
            "approval_policy = \"untrusted\" is no longer supported; remove this setting");
  const std::string config = file_text(codex / "config.toml");
  EXPECT_NE(config.find("model_provider = \"newapi\""), std::string::npos) << config;

  const Json check = answer_without_requests("check_codex_config");
  EXPECT_EQ(check["verification"], verification);
  bool refusal_found = false;
  for (const Json& finding : check["findings"]) {
    if (finding["id"] != "codex-refuses") continue;
    refusal_found = true;
    EXPECT_EQ(finding["severity"], "error");
    EXPECT_NE(finding["message"].get<std::string>().find("is no longer supported"),
              std::string::npos);
  }
  EXPECT_TRUE(refusal_found) << check.dump();
}

TEST_F(CodexVerdict, WithoutAnInstalledCodexThereIsNoVerdict) {
  fs::remove(installed);
  const Json written = answer_without_requests("write_newapi_config",
                                               {{"token", kRelayToken}, {"model", kRelayModel}});
  EXPECT_TRUE(written["verification"].is_null()) << written.dump();
  EXPECT_TRUE(answer_without_requests("check_codex_config")["verification"].is_null());
}

}  // namespace
}  // namespace cxa::test::codex_config
