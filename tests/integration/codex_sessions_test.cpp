// Codex's own session files, counted per provider: real turns of the pinned
// Codex, and list_codex_sessions reads the rollout files they leave as Codex
// wrote them; the command it gives for a session of another line continues
// that very thread on its own line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codexconfig/commands.hpp"
#include "codexconfig/resume_command.hpp"
#include "codexconfig/session_count.hpp"
#include "support/codex_cli.hpp"
#include "support/fake_responses.hpp"
#include "support/temp_dir.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;

// Replaces config.toml whole with a single provider table, so a second call drops the first
// provider and leaves one line configured. The temporary stream closes at the end of its
// statement, which puts the full text on disk before a Codex run reads it. With both retry counts
// at 0, a failing request ends the turn without further attempts.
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
  // The Codex turns take their base_url from config.toml, so none of them goes to this address.
  TestContext t("https://127.0.0.1:9");
  TempDir workdir;
  // The order matters below: relay runs last and so must be listed first. Both names point at the
  // same fake, so only the provider id in the config tells the two sessions apart.
  for (const std::string provider : {"deepseek", "relay"}) {
    configure(t.home.codex_home(), provider, relay.base_url());
    // Without --ephemeral, so that Codex records the session.
    const CodexRun run = run_codex(t.home.home(), {"exec", "--json", "--skip-git-repo-check", "-C",
                                                   workdir.path().string(), "say hi"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  const auto listed = codexconfig::tally_codex_sessions(t.ctx, t.sessions);
  ASSERT_TRUE(listed.has_value()) << listed.error().display_text();
  EXPECT_TRUE(listed->complete);
  ASSERT_EQ(listed->sessions.size(), 2u) << Json(*listed).dump();
  // Newest first, and the deepseek session still counts although the second configure() removed
  // its table from config.toml.
  EXPECT_EQ(listed->sessions[0].provider, "relay");
  EXPECT_EQ(listed->sessions[1].provider, "deepseek");
  for (const auto& group : listed->sessions) {
    EXPECT_EQ(group.count, 1);
    EXPECT_FALSE(group.newest.empty());
  }
  // Equal times are accepted, since two quick turns may carry the same timestamp.
  EXPECT_GE(listed->sessions[0].newest, listed->sessions[1].newest);
}

// Two lines in config.toml, the current one chosen by `current`.
void configure_two_lines(const fs::path& codex_home, const std::string& current,
                         const std::string& model, const FakeResponses& deepseek,
                         const FakeResponses& relay) {
  fs::create_directories(codex_home);
  // Truncates the file and writes the top-level keys first: in TOML, a key placed after a table
  // header would belong to that table. The stream is closed before the loop reopens the file to
  // append.
  std::ofstream(codex_home / "config.toml")
      << "model = \"" << model << "\"\nmodel_provider = \"" << current << "\"\n";
  // The first pair spells out its type so that the braced second one can convert to it; pointers
  // avoid copying the fakes.
  for (const auto& [id, fake] :
       {std::pair<std::string, const FakeResponses*>{"deepseek", &deepseek}, {"relay", &relay}}) {
    std::ofstream(codex_home / "config.toml", std::ios::app)
        << "\n[model_providers." << id << "]\nname = \"" << id << "\"\nbase_url = \""
        << fake->base_url() << "\"\nwire_api = \"responses\"\nexperimental_bearer_token = \"sk-"
        << id << "-0123456789abcdef\"\nrequest_max_retries = 0\nstream_max_retries = 0\n";
  }
}

// Gives the id from the first thread.started event, or an empty string when there is none, so a
// caller must check for empty before searching by it: every rollout name contains the empty
// string.
std::string thread_id_of(const CodexRun& run) {
  for (const Json& event : run.events().events) {
    if (event.value("type", "") == "thread.started") return event.value("thread_id", "");
  }
  return "";
}

std::vector<fs::path> rollouts_of(const fs::path& codex_home, const std::string& id) {
  std::vector<fs::path> found;
  // Recursive, because the files lie in subdirectories of sessions. The iterator throws if that
  // directory does not exist, so a recorded turn must come first.
  for (const auto& entry : fs::recursive_directory_iterator(codex_home / "sessions")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("rollout-") && name.find(id) != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

TEST(CodexSessions, TheListedCommandContinuesASessionOfTheOldLineOnThatLine) {
  ASSERT_TRUE(codex_cli_installed());
  // The two answers differ, so the text of a reply shows which line served it.
  FakeResponses deepseek({.prefix = "", .answer = "deepseek here"});
  FakeResponses relay({.prefix = "/v1", .answer = "relay here"});
  TestContext t("https://127.0.0.1:9");
  TempDir workdir;
  const fs::path codex_home = t.home.codex_home();

  // A session made on the DeepSeek line...
  configure_two_lines(codex_home, "deepseek", "deepseek-v4-flash", deepseek, relay);
  const CodexRun first = run_codex(t.home.home(), {"exec", "--json", "--skip-git-repo-check", "-C",
                                                   workdir.path().string(), "first task"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string id = thread_id_of(first);
  ASSERT_FALSE(id.empty()) << first.out;
  // Exactly one request so far makes posts()[1] further down the request of the resumed turn.
  ASSERT_EQ(deepseek.posts().size(), 1u);
  const std::vector<fs::path> rollout = rollouts_of(codex_home, id);
  ASSERT_EQ(rollout.size(), 1u);
  // The baseline for showing later that the resumed turn was added to this same file.
  const auto size_before = fs::file_size(rollout[0]);

  // ... then the switch to the relay line: the listing names the session
  // with the command that continues it on its own line.
  configure_two_lines(codex_home, "relay", "gpt-5.5", deepseek, relay);
  const auto listed = codexconfig::list_codex_sessions(t.ctx, t.sessions);
  ASSERT_TRUE(listed.has_value()) << listed.error().display_text();
  EXPECT_EQ(listed->current_provider, "relay");
  ASSERT_EQ(listed->others.size(), 1u) << Json(*listed).dump();
  const codexconfig::SessionSummary& session = listed->others[0];
  EXPECT_EQ(session.id, id);
  EXPECT_EQ(session.provider, "deepseek");
  EXPECT_EQ(session.first_message, "first task");
  EXPECT_EQ(session.model, "deepseek-v4-flash");
  // The double quotes belong to the command, making each -c value a TOML string.
  EXPECT_EQ(session.resume_command,
            "codex resume " + id + R"( -c model_provider="deepseek" -c model="deepseek-v4-flash")");

  // The exec form of that command: the same thread goes on, on DeepSeek.
  std::vector<std::string> args = {"exec", "--json", "--skip-git-repo-check", "-C",
                                   workdir.path().string()};
  // The overrides go before the resume subcommand: exec, its options, the two settings, then
  // resume, the id and the prompt. Without them this turn would follow config.toml, which now
  // selects relay.
  for (std::string& arg : codexconfig::resume_overrides(session.provider, session.model)) {
    args.push_back(std::move(arg));
  }
  for (const char* arg : {"resume", id.c_str(), "second task"}) args.emplace_back(arg);
  const CodexRun second = run_codex(t.home.home(), args);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.agent_messages(), std::vector<std::string>{"deepseek here"});
  EXPECT_EQ(thread_id_of(second), id);
  ASSERT_EQ(deepseek.posts().size(), 2u);
  EXPECT_EQ(deepseek.posts()[1].model(), "deepseek-v4-flash");
  EXPECT_TRUE(relay.posts().empty());
  // The same single path as before, now larger: the turn was recorded in the existing rollout, not
  // in a second file for the thread.
  EXPECT_EQ(rollouts_of(codex_home, id), rollout);
  EXPECT_GT(fs::file_size(rollout[0]), size_before);
  // No new session: the DeepSeek line still has the one.
  const auto recount = codexconfig::tally_codex_sessions(t.ctx, t.sessions);
  ASSERT_TRUE(recount.has_value());
  // One group only, as relay has been configured but has never recorded a session.
  ASSERT_EQ(recount->sessions.size(), 1u);
  EXPECT_EQ(recount->sessions[0].count, 1);
}

}  // namespace
}  // namespace cxa::test
