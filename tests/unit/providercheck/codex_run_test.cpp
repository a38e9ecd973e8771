/*
 * Tests the parts around a Codex run that need no process: building its arguments, reading the
 * JSON events it prints one to a line, and turning its failure message into a diagnosis. A failure
 * takes the path from message to outcome_of_codex_failure to diagnose, with the provider line set
 * in between.
 */
#include "providercheck/codex_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace cxa::providercheck {
namespace {

TEST(CodexRun, RunsOneReadOnlyTurnWithoutASession) {
  const auto args = codex_run_arguments("/tmp/turn");
  for (const char* flag : {"exec", "--ephemeral", "--json", "--skip-git-repo-check"}) {
    EXPECT_NE(std::ranges::find(args, flag), args.end()) << flag;
  }
  // The value has to be the very next argument, so the test checks the neighbour and not just that
  // "read-only" occurs somewhere.
  const auto sandbox = std::ranges::find(args, "--sandbox");
  ASSERT_NE(sandbox, args.end());
  EXPECT_EQ(*(sandbox + 1), "read-only");
  const auto folder = std::ranges::find(args, "-C");
  ASSERT_NE(folder, args.end());
  EXPECT_EQ(*(folder + 1), "/tmp/turn");
  EXPECT_EQ(args.back(), kCodexRunPrompt);
}

TEST(CodexRun, BoundsCodexsOwnIdleLimitAndRetriesForTheLine) {
  using namespace std::chrono_literals;
  const auto args = codex_run_arguments("/tmp/turn", "relay", 4000ms);
  // Compared as a whole list, so an extra setting or another order fails too. The limit of 4000ms
  // is written as a bare number of milliseconds, and both retry counts are 0.
  const std::vector<std::string> expected_settings{
      "model_providers.relay.stream_idle_timeout_ms=4000",
      "model_providers.relay.request_max_retries=0", "model_providers.relay.stream_max_retries=0"};
  std::vector<std::string> settings;
  for (auto it = args.begin(); it != args.end(); ++it) {
    // Checks that an argument follows before reading it, so a "-c" in last place is not read past
    // the end.
    if (*it == "-c" && it + 1 != args.end()) settings.push_back(*(it + 1));
  }
  EXPECT_EQ(settings, expected_settings);
  EXPECT_EQ(args.back(), kCodexRunPrompt);
  // An id a `-c` path cannot name is left to its own settings.
  const auto odd = codex_run_arguments("/tmp/turn", "my.relay", 4000ms);
  EXPECT_EQ(std::ranges::find(odd, "-c"), odd.end());
}

TEST(CodexRun, ToldWhenCodexWaitsForTheNetwork) {
  EXPECT_TRUE(codex_waits_for_network(
      "{\"type\":\"thread.started\",\"thread_id\":\"t1\"}\n"
      "{\"type\":\"error\",\"message\":\"Reconnecting... waiting for network (Connection "
      "failed: error sending request)\"}\n"));
  // The same words in the agent's own message do not count; the first case has them in an error
  // event.
  EXPECT_FALSE(codex_waits_for_network(
      "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":"
      "\"waiting for network\"}}\n"));
  EXPECT_FALSE(codex_waits_for_network("{\"type\":\"turn.started\"}\n"));
  EXPECT_EQ(
      read_codex_events("{\"type\":\"thread.started\",\"thread_id\":\"019b-aa\"}\n").thread_id,
      "019b-aa");
}

TEST(CodexRun, ReadsTheAnswerOrTheFailureFromItsEvents) {
  // The line that is not JSON is passed over without ending the reading, and the reasoning item's
  // text "hm" is not taken for the answer.
  const CodexRunReading answered = read_codex_events(
      "{\"type\":\"thread.started\"}\nnot json\n"
      "{\"type\":\"item.completed\",\"item\":{\"type\":\"reasoning\",\"text\":\"hm\"}}\n"
      "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"ok\"}}\n"
      "{\"type\":\"turn.completed\"}");
  EXPECT_EQ(answered.answer, "ok");
  EXPECT_EQ(answered.failure, std::nullopt);

  // The reconnect notice is an error event too, but the failure reported is the message of
  // turn.failed.
  const CodexRunReading failed = read_codex_events(
      "{\"type\":\"error\",\"message\":\"Reconnecting... 1/5\"}\n"
      "{\"type\":\"turn.failed\",\"error\":{\"message\":\"unexpected status 401 Unauthorized: "
      "bad key\"}}\n");
  EXPECT_EQ(failed.answer, std::nullopt);
  EXPECT_EQ(failed.failure, "unexpected status 401 Unauthorized: bad key");
}

struct FailureCase {
  const char* name;
  const char* message;
  const char* code;  // the diagnosis on the relay line
};

class CodexFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CodexFailure, GoesThroughTheLiveTestsTable) {
  ProbeOutcome outcome = outcome_of_codex_failure(GetParam().message);
  // Set before diagnose is called, because the codes in the table hold for this line.
  outcome.line = ProbeLine::relay;
  const auto diagnosis = diagnose(outcome);
  ASSERT_TRUE(diagnosis);
  EXPECT_EQ(diagnosis->code, GetParam().code);
}

// The status alone does not decide. A 200 with an HTML page is not_an_api, a 403 with the
// Cloudflare page is blocked_by_firewall, and a 429 that speaks of quota is insufficient_balance.
// Messages without a status go by their wording: "error sending request" gives unreachable both
// alone and inside a reconnect notice, and a text that fits nothing ends as unexpected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexFailure,
    testing::Values(
        FailureCase{"key", "unexpected status 401 Unauthorized: {\"error\":{\"message\":\"no\"}}",
                    "key_refused"},
        FailureCase{"route", "unexpected status 404 Not Found: 404 page not found",
                    "no_responses_endpoint"},
        FailureCase{"page", "unexpected status 200 OK: <!doctype html><title>x</title>",
                    "not_an_api"},
        FailureCase{"firewall",
                    "unexpected status 403 Forbidden: <html><title>Attention Required! | "
                    "Cloudflare</title>",
                    "blocked_by_firewall"},
        FailureCase{"quota",
                    "unexpected status 429 Too Many Requests: {\"error\":{\"message\":\"You "
                    "exceeded your current quota\"}}",
                    "insufficient_balance"},
        FailureCase{"idle", "stream disconnected before completion: idle timeout waiting for SSE",
                    "stalled_after_headers"},
        FailureCase{"refused", "error sending request for url (https://127.0.0.1:9/v1/responses)",
                    "unreachable"},
        FailureCase{"network",
                    "Reconnecting... waiting for network (Connection failed: error sending "
                    "request)",
                    "unreachable"},
        FailureCase{"other", "Missing environment variable: `RELAY_KEY`.", "unexpected"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::providercheck
