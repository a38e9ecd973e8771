// Codex's own session files, counted per provider: two real turns of the
// pinned Codex, one under each provider, and list_codex_sessions reads the
// rollout files they leave as Codex wrote them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "codexconfig/commands.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_responses.hpp"
#include "support/temp_dir.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;

void configure(const fs::path& codex_home, const std::string& provider, const std::string& url) {
  fs::create_directories(codex_home);
  std::ofstream(codex_home / "config.toml")
      << "model = \"gpt-5.5\"\nmodel_provider = \"" << provider << "\"\n\n[model_providers."
      << provider << "]\nname = \"" << provider << "\"\nbase_url = \"" << url
      << "\"\nwire_api = \"responses\"\nexperimental_bearer_token = "
         "\"sk-session-test-0123456789\"\n"
         "request_max_retries = 0\nstream_max_retries = 0\n";
}

TEST(CodexSessions, CountsTheRolloutFilesCodexWritesPerProvider) {
  ASSERT_TRUE(codex_cli_installed());
  FakeResponses relay({.prefix = "/v1", .answer = "pong"});
  TestContext t("https://127.0.0.1:9");
  TempDir workdir;
  for (const std::string provider : {"deepseek", "relay"}) {
    configure(t.home.codex_home(), provider, relay.base_url());
    // Without --ephemeral, so that Codex records the session.
    const CodexRun run = run_codex(t.home.home(), {"exec", "--json", "--skip-git-repo-check", "-C",
                                                   workdir.path().string(), "say hi"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  const auto listed = codexconfig::list_codex_sessions(t.ctx);
  ASSERT_TRUE(listed.has_value()) << listed.error().display_text();
  EXPECT_TRUE(listed->complete);
  ASSERT_EQ(listed->sessions.size(), 2u) << Json(*listed).dump();
  EXPECT_EQ(listed->sessions[0].provider, "relay");
  EXPECT_EQ(listed->sessions[1].provider, "deepseek");
  for (const auto& group : listed->sessions) {
    EXPECT_EQ(group.count, 1);
    EXPECT_FALSE(group.newest.empty());
  }
  EXPECT_GE(listed->sessions[0].newest, listed->sessions[1].newest);
}

}  // namespace
}  // namespace cxa::test
