// The real Codex CLI (the pinned release in tests/codex-cli) as the judge of
// what the write flows leave behind. Each case runs one flow through the
// developer tool, as the page does, then one `codex exec` turn in the same
// temporary home: Codex must load the files without a start-up warning, send
// its Responses request to the line just written with the key or token just
// written and the configured model, and print the fake endpoint's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "codexconfig_dev_tool.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_responses.hpp"
#include "support/temp_dir.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

const std::string kDeepSeekKey = "sk-deepseek-devtool-0123456789";
// A model Codex 0.169's bundled catalogue knows, so that Codex has its
// metadata on the relay line without a catalogue of ours: a warning then
// speaks of the files written, not of the model chosen.
const std::string kRelayModel = "gpt-5.5";

// DeepSeek's catalogue as its setup script carries it, cut down to what
// Codex 0.169 requires of each model (a missing field refuses the whole
// configuration).
const std::string kCodexCatalogue = R"({
  "models": [
    {
      "slug": "deepseek-v4-flash",
      "display_name": "DeepSeek V4 Flash",
      "description": "Fast agentic coding model.",
      "context_window": 1048576,
      "base_instructions": "You are Codex, a coding agent working in the user's workspace.",
      "default_reasoning_level": "high",
      "supported_reasoning_levels": [
        {"effort": "low", "description": "Fast responses with lighter reasoning"},
        {"effort": "high", "description": "Deeper reasoning for complex problems"}
      ],
      "shell_type": "shell_command",
      "visibility": "list",
      "supported_in_api": true,
      "priority": 1,
      "support_verbosity": false,
      "truncation_policy": {"mode": "tokens", "limit": 10000},
      "experimental_supported_tools": []
    }
  ]
})";

// A relay line written by hand for an older Codex: the chat wire format,
// which Codex 0.169 refuses to load.
std::string chat_relay_config(const std::string& base_url) {
  return "model = \"" + kRelayModel +
         "\"\n"
         "model_provider = \"relay\"\n"
         "\n"
         "[model_providers.relay]\n"
         "name = \"relay\"\n"
         "base_url = \"" +
         base_url +
         "\"\n"
         "wire_api = \"chat\"\n"
         "experimental_bearer_token = \"" +
         kRelayToken + "\"\n";
}

class CodexClient;

// One write flow and what Codex must then do.
struct ClientCase {
  std::string name;
  // Brings the home to the state the flow leaves (through the developer tool).
  void (CodexClient::*flow)();
  bool on_relay;  // the turn goes to the relay ("/v1") rather than to DeepSeek ("/")
  std::string secret;
  std::string model;
  // Start-up warnings Codex gives for these files, each as the start of its
  // message; none for a line written on its own.
  std::vector<std::string> warnings = {};
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

class CodexClient : public ConfigDevTool, public ::testing::WithParamInterface<ClientCase> {
 public:
  FakeResponses deepseek_line{server, {.prefix = "", .answer = "Answered on the DeepSeek line."}};
  FakeResponses relay_line{server, {.prefix = "/v1", .answer = "Answered on the relay line."}};
  fs::path workdir = home.root() / "work";

  void SetUp() override {
    ConfigDevTool::SetUp();
    server.route("/api-docs/codex-deepseek-setup.sh",
                 Reply::text(200, setup_script(kCodexCatalogue)));
    fs::create_directories(workdir);
    ASSERT_TRUE(codex_cli_installed());
  }

  // One `codex exec` turn in the temporary home; the server forgets what
  // the developer tool asked before it, so requests() is Codex's alone.
  CodexRun codex_turn() {
    server.clear_requests();
    return run_codex(home.home(), codex_exec_args(workdir, "Say hello in one short sentence."));
  }

  // The flows of the table.

  void write_deepseek() { invoke_ok("write_deepseek_config", {{"apiKey", kDeepSeekKey}}); }

  void write_newapi() {
    invoke_ok("write_newapi_config", {{"token", kRelayToken}, {"model", kRelayModel}});
  }

  // Switching lines: the relay written over a DeepSeek configuration.
  void write_newapi_over_deepseek() {
    write_deepseek();
    write_newapi();
  }

  void fix_wire_api_chat() {
    fs::create_directories(codex);
    write_file(codex / "config.toml", chat_relay_config(relay_line.base_url()));
    expect_refused();
    invoke_ok("fix_codex_config", {{"ids", {"wire-api-chat"}}});
  }

  // The backup the relay write takes holds the working DeepSeek files
  // (config.toml and the catalogue it names); restored over a file Codex
  // cannot read, they must work again.
  void restore_backup_over_broken_file() {
    write_deepseek();
    const Json relay =
        invoke_ok("write_newapi_config", {{"token", kRelayToken}, {"model", kRelayModel}});
    write_file(codex / "config.toml", "model = \"half\n");
    expect_refused();
    invoke_ok("restore_backup", {{"backupName", relay["backup"]["name"]}});
  }

 private:
  // The answer of a command that must succeed.
  Json invoke_ok(const std::string& command, const Json& args) {
    const DevToolRun run = invoke(command, args);
    EXPECT_EQ(run.exit_code, 0) << command << ": " << run.out << run.err;
    return run.answer();
  }

  // Codex refuses the home as it is and sends nothing.
  void expect_refused() {
    const CodexRun refused = codex_turn();
    EXPECT_NE(refused.exit_code, 0) << refused.out << refused.err;
    EXPECT_EQ(refused.agent_messages(), std::vector<std::string>{});
    EXPECT_EQ(server.request_count(), 0u);
  }
};

const ClientCase kCases[] = {
    {"DeepSeekWrite", &CodexClient::write_deepseek, false, kDeepSeekKey, "deepseek-v4-flash"},
    {"NewApiWrite", &CodexClient::write_newapi, true, kRelayToken, kRelayModel},
    // The relay written over DeepSeek drops the DeepSeek catalogue setting,
    // which lacks the relay's model: Codex takes its own catalogue again and
    // runs the model with its metadata, without a warning.
    {"NewApiWriteOverDeepSeek", &CodexClient::write_newapi_over_deepseek, true, kRelayToken,
     kRelayModel},
    {"FixWireApiChat", &CodexClient::fix_wire_api_chat, true, kRelayToken, kRelayModel},
    {"RestoreBackup", &CodexClient::restore_backup_over_broken_file, false, kDeepSeekKey,
     "deepseek-v4-flash"},
};

TEST_P(CodexClient, CodexRunsATurnOnTheLineJustWritten) {
  const ClientCase& c = GetParam();
  (this->*c.flow)();
  ASSERT_FALSE(HasFailure()) << "the flow itself went wrong";

  const CodexRun run = codex_turn();
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const FakeResponses& line = c.on_relay ? relay_line : deepseek_line;
  const FakeResponses& other = c.on_relay ? deepseek_line : relay_line;
  const std::vector<SeenRequest> posts = line.posts();
  ASSERT_EQ(posts.size(), 1u) << run.out << run.err;
  EXPECT_EQ(posts[0].authorization, "Bearer " + c.secret);
  EXPECT_EQ(posts[0].model(), c.model);
  EXPECT_EQ(posts[0].stream(), true);
  EXPECT_EQ(other.posts().size(), 0u);
  EXPECT_EQ(run.agent_messages(), std::vector<std::string>{line.answer()});

  // Codex starts without a warning about the files (none of the settings
  // written is one it ignores, and the model has its metadata), but for
  // those the case names.
  std::vector<std::string> warnings = run.warnings();
  std::erase_if(warnings, [&](const std::string& warning) {
    return std::ranges::any_of(
        c.warnings, [&](const std::string& known) { return warning.starts_with(known); });
  });
  EXPECT_EQ(warnings, std::vector<std::string>{});
  for (const std::string& known : c.warnings) {
    EXPECT_TRUE(std::ranges::any_of(run.warnings(), [&](const std::string& warning) {
      return warning.starts_with(known);
    })) << known;
  }
  if (!c.warnings.empty()) {
    // The configuration check tells the user what Codex warns of.
    const Json check = invoke("check_codex_config").answer();
    EXPECT_TRUE(std::ranges::any_of(check["findings"], [](const Json& finding) {
      return finding["id"] == "model-not-in-catalog" && finding["severity"] == "warning";
    })) << check.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(WriteFlows, CodexClient, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ClientCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace cxa::test::codex_config
