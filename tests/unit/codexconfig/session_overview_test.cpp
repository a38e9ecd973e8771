// The page's view of the sessions: the lines' counts with the configured
// one first, and the latest sessions of the other lines with their first
// message (masked, cut) and the command that continues each.
#include "codexconfig/session_overview.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codexconfig/commands.hpp"
#include "codexconfig/resume_command.hpp"
#include "codexconfig/session_head.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Without a provider the field is left out entirely, not written as empty. The instructions stand
// before the provider and contain an escaped line break and escaped quotes, so a reader has to
// skip them correctly to reach it. The result ends with a line break, ready for further records.
std::string meta(const std::string& id, const std::optional<std::string>& provider,
                 const std::string& started_at) {
  return R"({"timestamp":")" + started_at + R"(","type":"session_meta","payload":{"id":")" + id +
         R"(","timestamp":")" + started_at +
         R"(","cwd":"/w","originator":"codex_exec","cli_version":"0.177.3","base_instructions":{"text":"You are Codex.\n\"Be brief.\""})" +
         (provider ? R"(,"model_provider":")" + *provider + "\"" : std::string()) + "}}\n";
}

// The records Codex writes before and with the first turn.
std::string first_turn(const std::string& model, const std::string& message) {
  // The message is pasted into the JSON as it is, so a caller has to pass it already escaped. The
  // first record with the user role holds the AGENTS.md text and the environment block, not what
  // the user typed: code that took the first user record would show the wrong message. The typed
  // text follows twice, as a response_item and as an event_msg.
  return R"({"timestamp":"t","type":"response_item","payload":{"type":"message","role":"developer","content":[{"type":"input_text","text":"<permissions instructions>sandbox</permissions instructions>"}]}})"
         "\n"
         R"({"timestamp":"t","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"# AGENTS.md instructions for /w\n\nbe nice"},{"type":"input_text","text":"<environment_context>\n  <cwd>/w</cwd>\n</environment_context>"}]}})"
         "\n"
         R"({"timestamp":"t","type":"turn_context","payload":{"cwd":"/w","approval_policy":"never","model":")" +
         model +
         R"(","summary":"auto"}})"
         "\n"
         R"({"timestamp":"t","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
         message +
         R"("}]}})"
         "\n"
         R"({"timestamp":"t","type":"event_msg","payload":{"type":"user_message","message":")" +
         message +
         R"(","images":[]}})"
         "\n";
}

// The model comes from the turn_context record. For the message, a user event is taken as it
// stands, while a plain response_item has to be told apart from the blocks Codex adds. That is why
// "<b>bold</b> please" is accepted from the UserMessage event although it begins like such a
// block.
TEST(SessionHead, FindsTheFirstTurnsModelAndTheUsersFirstMessage) {
  const struct {
    std::string head;
    // True when the head stops at a size limit and not at the end of the file. The same text
    // ending in a record without a line break gives no message when cut and "whole" when not.
    bool cut;
    // Empty when no message was found.
    std::string message;
    std::optional<std::string> model;
  } cases[] = {
      {meta("a", "deepseek", "t") + first_turn("deepseek-v4-flash", "fix the \\\"build\\\""), false,
       "fix the \"build\"", "deepseek-v4-flash"},
      // Older files: no event_msg, the user's own response_item is taken,
      // past the ones Codex adds.
      {meta("a", "deepseek", "t") +
           R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context>x</environment_context>"}]}})"
           "\n"
           R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"hello"}]}})"
           "\n",
       false, "hello", std::nullopt},
      // Codex 0.177: the typed text as an item_completed UserMessage, which
      // counts even where it looks like a block Codex adds.
      {meta("a", "deepseek", "t") +
           R"({"type":"turn_context","payload":{"model":"gpt-5.5"}})"
           "\n"
           R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"<b>bold</b> please"}]}})"
           "\n"
           R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"AgentMessage","content":[{"type":"Text","text":"no"}]}}})"
           "\n"
           R"({"type":"event_msg","payload":{"type":"item_completed","thread_id":"a","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"<b>bold</b> please","text_elements":[]}]}}})"
           "\n",
       false, "<b>bold</b> please", "gpt-5.5"},
      // Only the session_meta line, or nothing at all.
      {meta("a", "deepseek", "t"), false, "", std::nullopt},
      {"", false, "", std::nullopt},
      // A head cut inside a line: the partial line is not read.
      {meta("a", "deepseek", "t") +
           R"({"type":"event_msg","payload":{"type":"user_message","message":"whole"}})",
       true, "", std::nullopt},
      {meta("a", "deepseek", "t") +
           R"({"type":"event_msg","payload":{"type":"user_message","message":"whole"}})",
       false, "whole", std::nullopt},
      // Lines that are not records are passed by; a blank message is none.
      {meta("a", "deepseek", "t") + "not json\n" +
           R"({"type":"event_msg","payload":{"type":"user_message","message":"  "}})" + "\n" +
           R"({"type":"event_msg","payload":{"type":"user_message","message":"second"}})" + "\n",
       false, "second", std::nullopt},
  };
  for (const auto& c : cases) {
    const SessionHead head = parse_session_head(c.head, c.cut);
    EXPECT_EQ(head.first_message, c.message) << c.head;
    EXPECT_EQ(head.model, c.model) << c.head;
  }
}

// Two layers of quoting meet here: TOML for the value that -c parses, and the shell around it. In
// the plain form the shell removes the double quotes, which does no harm to a name like gpt-5.5,
// but a bare 4.1 would be read as a number and true as a boolean, so those keep their quotes
// inside single ones.
TEST(ResumeCommand, NamesTheLineSoThatAShellPassesItUnchanged) {
  const struct {
    std::string id;
    std::string provider;
    std::optional<std::string> model;
    std::string command;
  } cases[] = {
      {"019b2c3d-0000-7000-8000-0123456789ab", "deepseek", "deepseek-v4-flash",
       R"(codex resume 019b2c3d-0000-7000-8000-0123456789ab -c model_provider="deepseek" -c model="deepseek-v4-flash")"},
      {"019b", "openai", std::nullopt, R"(codex resume 019b -c model_provider="openai")"},
      {"019b", "relay", "gpt-5.5",
       R"(codex resume 019b -c model_provider="relay" -c model="gpt-5.5")"},
      {"019b", "relay", "org/model:free",
       R"(codex resume 019b -c model_provider="relay" -c model="org/model:free")"},
      // What -c would not read as a string, or a shell would change: a TOML
      // string in single quotes.
      {"019b", "relay", "4.1", R"(codex resume 019b -c model_provider="relay" -c 'model="4.1"')"},
      {"019b", "relay", "true", R"(codex resume 019b -c model_provider="relay" -c 'model="true"')"},
      {"019b", "my line", "a$(rm -rf ~)'b\"",
       R"(codex resume 019b -c 'model_provider="my line"' -c 'model="a$(rm -rf ~)'\''b\""')"},
      {"id; rm x", "relay", std::nullopt, R"(codex resume 'id; rm x' -c model_provider="relay")"},
  };
  // A single quote inside the value is written as '\'', which closes the quoted part, adds an
  // escaped quote and opens it again. With that, $(rm -rf ~) reaches codex as text and is not run.
  for (const auto& c : cases) {
    EXPECT_EQ(resume_command(c.id, c.provider, c.model), c.command);
  }
  // These are separate arguments for starting a process without a shell, so they carry TOML
  // quoting alone: m"x becomes "m\"x" and no single quotes are added.
  EXPECT_EQ(
      resume_overrides("deepseek", "m\"x"),
      (std::vector<std::string>{"-c", R"(model_provider="deepseek")", "-c", R"(model="m\"x")"}));
  EXPECT_EQ(resume_overrides("relay", std::nullopt),
            (std::vector<std::string>{"-c", R"(model_provider="relay")"}));
}

TEST(ShownMessage, MasksSecretsCollapsesSpaceAndCuts) {
  const std::vector<std::string> secrets = {"short-config-secret"};
  // The sk- word is masked for its form and the other one because it is in the given list. The
  // double space and the line break each become one space.
  EXPECT_EQ(shown_message("use  sk-0123456789abcdef0123456789\n and short-config-secret", secrets),
            "use sk-…6789 and sho…cret");
  // Here the whole assignment is replaced by a marker, the name before the equals sign included.
  EXPECT_EQ(shown_message("my token=abcdefghijklmnopqrstuvwxyz here", {}), "my [已脱敏] here");
  EXPECT_EQ(shown_message("  hi \n", {}), "hi");
  const std::string long_text(100, 'x');
  // Eighty characters are kept and the ellipsis comes on top of them.
  EXPECT_EQ(shown_message(long_text, {}), std::string(80, 'x') + "…");
  std::string chinese;
  for (int i = 0; i < 81; ++i) chinese += "会";
  std::string cut;
  for (int i = 0; i < 80; ++i) cut += "会";
  // The limit counts characters: 81 of three bytes each lose just the last one, where a limit in
  // bytes would cut far earlier and could split a character.
  EXPECT_EQ(shown_message(chinese, {}), cut + "…");
}

class SessionOverviewTest : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  // Depends on t, which therefore has to come first.
  fs::path sessions = t.home.codex_home() / "sessions";

  // Every session starts at ten o'clock on its day of November, so a larger day always means a
  // newer session. Day 7 with id ds7 goes to 2026/11/07/rollout-2026-11-07T10-00-00-ds7.jsonl, and
  // the body follows the meta line directly.
  void session(const std::string& id, const std::optional<std::string>& provider, int day,
               const std::string& body) {
    // The leading zero keeps dates in order as text and gives the two-digit folder name that
    // substr(8) takes.
    const std::string date = "2026-11-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    write_file(
        sessions / "2026/11" / date.substr(8) / ("rollout-" + date + "T10-00-00-" + id + ".jsonl"),
        meta(id, provider, date + "T10:00:00Z") + body);
  }

  // Goes through the fixture's own index, so a second call in the same test can answer from it. A
  // failure is reported with its text and yields an empty overview.
  SessionOverview list() {
    auto listed = list_codex_sessions(t.ctx, t.sessions);
    EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().display_text());
    return listed ? std::move(*listed) : SessionOverview{};
  }
};

TEST_F(SessionOverviewTest, CurrentLineFirstAndTheLatestOfTheOthersWithTheirCommands) {
  // Makes relay the current line. Its token is also placed in the DeepSeek messages below, where
  // it has to come out masked.
  write_file(t.home.codex_home() / "config.toml",
             "model = \"gpt-5.5\"\nmodel_provider = \"relay\"\n\n[model_providers.relay]\n"
             "name = \"relay\"\nbase_url = \"https://127.0.0.1:9/v1\"\n"
             "experimental_bearer_token = \"relay-secret-0123\"\n");
  // Seven DeepSeek sessions (days 1-7), one without a provider (openai),
  // one without an id, two of the current line (the newest of all).
  for (int day = 1; day <= 7; ++day) {
    session(
        "ds" + std::to_string(day), "deepseek", day,
        first_turn("deepseek-v4-pro", "task " + std::to_string(day) + " key relay-secret-0123"));
  }
  // Has neither a provider nor a turn, so it tests both defaults at once.
  session("oa", std::nullopt, 8, "");
  // Counts toward deepseek, making eight, and sets that group's newest date, but it cannot be
  // offered for resuming without an id.
  session("", "deepseek", 9, first_turn("m", "no id"));
  session("r1", "relay", 10, first_turn("gpt-5.5", "relay work"));
  session("r2", "relay", 11, first_turn("gpt-5.5", "relay work"));

  const SessionOverview overview = list();
  EXPECT_EQ(overview.current_provider, "relay");
  EXPECT_TRUE(overview.complete);
  // The count keeps null for the session without a provider, whereas the list of the other
  // sessions names it openai, because a command needs a real name.
  EXPECT_EQ(Json(overview.sessions), Json::parse(R"([
      {"provider":"relay","count":2,"newest":"2026-11-11T10:00:00Z"},
      {"provider":"deepseek","count":8,"newest":"2026-11-09T10:00:00Z"},
      {"provider":null,"count":1,"newest":"2026-11-08T10:00:00Z"}])"));
  // The openai session, then the newest five DeepSeek ones with an id.
  std::vector<std::string> ids;
  for (const SessionSummary& s : overview.others) ids.push_back(s.id);
  // The order is by start time across providers, with at most five per provider, so ds2 and ds1
  // drop out. The relay sessions are absent although they are the newest, since they belong to the
  // current line.
  EXPECT_EQ(ids, (std::vector<std::string>{"oa", "ds7", "ds6", "ds5", "ds4", "ds3"}));
  // With no model recorded for an openai session, the command leaves the model override out.
  EXPECT_EQ(Json(overview.others[0]), Json::parse(R"({"id":"oa","provider":"openai",
      "startedAt":"2026-11-08T10:00:00Z","firstMessage":"","model":null,
      "resumeCommand":"codex resume oa -c model_provider=\"openai\""})"));
  // relay-secret-0123 from the configuration shows as rel…0123.
  EXPECT_EQ(Json(overview.others[1]), Json::parse(R"({"id":"ds7","provider":"deepseek",
      "startedAt":"2026-11-07T10:00:00Z","firstMessage":"task 7 key rel…0123",
      "model":"deepseek-v4-pro",
      "resumeCommand":"codex resume ds7 -c model_provider=\"deepseek\" -c model=\"deepseek-v4-pro\""})"));

  // The same answer from what the index keeps.
  EXPECT_EQ(Json(list()), Json(overview));
}

// No config.toml is written here. The session without a provider then belongs to the current line,
// heads the counts and is left out of the others.
TEST_F(SessionOverviewTest, WithoutAConfiguredLineOpenaiIsCurrentAndADeepSeekSessionKeepsItsModel) {
  session("ds1", "deepseek", 1, "");
  session("oa", std::nullopt, 2, first_turn("gpt-5", "x"));
  const SessionOverview overview = list();
  EXPECT_EQ(overview.current_provider, std::nullopt);
  ASSERT_EQ(overview.sessions.size(), 2u);
  EXPECT_EQ(overview.sessions[0].provider, std::nullopt);
  ASSERT_EQ(overview.others.size(), 1u);
  // No turn recorded: the DeepSeek line's own model.
  EXPECT_EQ(overview.others[0].resume_command,
            R"(codex resume ds1 -c model_provider="deepseek" -c model="deepseek-v4-flash")");
}

TEST_F(SessionOverviewTest, AtMostTenInAll) {
  for (int line = 0; line < 3; ++line) {
    for (int day = 1; day <= 5; ++day) {
      // The day runs from 1 to 15 over the three lines, so line2 has the newest five sessions,
      // line1 the middle five and line0 the oldest. No line exceeds five, which leaves the overall
      // limit as the one that cuts.
      session("l" + std::to_string(line) + "d" + std::to_string(day), "line" + std::to_string(line),
              day + line * 5, "");
    }
  }
  const SessionOverview overview = list();
  ASSERT_EQ(overview.others.size(), kLatestInAll);
  // The ten newest run from day 15, which is l2d5, down to day 6, which is l1d1. All of line0 is
  // left out.
  EXPECT_EQ(overview.others.front().id, "l2d5");
  EXPECT_EQ(overview.others.back().id, "l1d1");
}

}  // namespace
}  // namespace cxa::codexconfig
