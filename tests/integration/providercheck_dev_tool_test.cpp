// The provider test and balance commands end to end through the developer
// tool: a temporary home whose config.toml points at the local server, and
// --settings trusting it. No answer, error, event or file but config.toml
// may hold the line's secret.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig_support.hpp"
#include "support/https_server.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"
#include "unit/providercheck/probe_fixture.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;
using codex_config::files_leaking;

// Runs each command against a local HTTPS server and checks the exit code and the JSON answer.
// SetUp saves the settings and registers the routes; a test then writes the active line into the
// temporary home and calls invoke, which scans both output streams for the token, and TearDown
// scans the files afterwards. A line must be written before invoke, except where its absence is
// what is tested. This stream is the successful reply: three events, each ended by a blank line,
// with "pong" as the only text.
const std::string kStream =
    "event: response.created\ndata: {\"type\":\"response.created\"}\n\n"
    "event: response.output_text.delta\n"
    "data: {\"type\":\"response.output_text.delta\",\"delta\":\"pong\"}\n\n"
    "event: response.completed\ndata: {\"type\":\"response.completed\"}\n\n";

class ProviderCheckDevTool : public ::testing::Test {
 protected:
  HttpsServer server;
  TempHome home;
  // The tests expect the route "直连" (direct), which proxy variables inherited from the environment
  // could change.
  ClearedProxyEnv no_proxies;
  // Initialised from home, so it must stay declared after it.
  fs::path settings_file = home.root() / "settings.json";

  void SetUp() override {
    write_settings_file(settings_file, test_settings(server.base_url()));
    // Answers only the line's own bearer, as the real services do.
    const auto guarded = [](Reply reply) {
      // The reply is captured by value because the handler outlives both this lambda's parameter
      // and SetUp itself.
      return [reply](const RecordedRequest& request) {
        if (request.header("Authorization") != "Bearer " + kProbeToken) {
          // The refusal echoes the good token even when another key was sent, so the refused-key
          // test also exercises masking of secrets in server text.
          return Reply::text(401, R"({"error":{"message":"bad key )" + kProbeToken + R"("}})");
        }
        return reply;
      };
    };
    server.route("/v1/responses", guarded(Reply{.headers = {{"Content-Type", "text/event-stream"}},
                                                .body = kStream,
                                                .framing = Reply::Framing::chunked}));
    server.route("/user/balance", guarded(Reply::text(200, R"({"is_available": true,
        "balance_infos": [{"currency": "CNY", "total_balance": "110.00",
        "granted_balance": "10.00", "topped_up_balance": "100.00"}]})")));
    server.route("/api/usage/token", guarded(Reply::text(200, R"({"code": true, "data": {
        "total_granted": 1234567, "total_available": 987655, "unlimited_quota": false}})")));
    // Unguarded: this route answers without a bearer. Its 500000 is the divisor that turns
    // newapi's quota into currency.
    server.route("/api/status", Reply::text(200, R"({"data": {"quota_per_unit": 500000}})"));
  }

  // Runs even after a failed ASSERT in the test body, so the files are scanned for failing runs
  // too.
  void TearDown() override {
    EXPECT_EQ(files_leaking(home.home(), kProbeToken), std::vector<fs::path>{});
  }

  DevToolRun invoke(const std::string& command) {
    DevToolRun run = run_dev_tool({"--settings", settings_file.string(), "invoke", command});
    EXPECT_EQ(run.out.find(kProbeToken), std::string::npos) << command << ": " << run.out;
    EXPECT_EQ(run.err.find(kProbeToken), std::string::npos) << command << ": " << run.err;
    return run;
  }
};

// Keeps the object's own iteration order; since vectors compare by position, a moved, added or
// dropped field fails the test.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(ProviderCheckDevTool, TestOfAWorkingLineAnswersTheFirstText) {
  write_active_line(home, "newapi", server.url("/v1"));
  const DevToolRun run = invoke("test_provider_connection");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json answer = run.answer();
  EXPECT_EQ(keys_of(answer),
            (std::vector<std::string>{"ok", "provider", "model", "baseUrl", "status",
                                      "firstEventMs", "totalMs", "diagnosis", "detail", "route"}));
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["route"], "直连");
  EXPECT_EQ(answer["provider"], "newapi");
  EXPECT_EQ(answer["status"], 200);
  // The time varies from run to run, so only its type is checked.
  EXPECT_TRUE(answer["firstEventMs"].is_number_integer());
  EXPECT_EQ(answer["diagnosis"], nullptr);
}

TEST_F(ProviderCheckDevTool, ARefusedKeyIsAnAnswerWithItsDiagnosis) {
  write_active_line(home, "newapi", server.url("/v1"), "sk-not-the-key-0123456789abcdef");
  const DevToolRun run = invoke("test_provider_connection");
  // A refused key still exits with 0, because the test itself completed; exit code 1 is for a
  // command that could not run, as with a missing configuration.
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json answer = run.answer();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["status"], 401);
  EXPECT_EQ(answer["firstEventMs"], nullptr);
  EXPECT_EQ(answer["diagnosis"]["code"], "key_refused");
  EXPECT_EQ(answer["detail"], "bad key [已脱敏]");
}

TEST_F(ProviderCheckDevTool, BalanceOfBothLines) {
  write_active_line(home, "deepseek", server.base_url() + "/");
  const DevToolRun deepseek = invoke("get_provider_balance");
  ASSERT_EQ(deepseek.exit_code, 0) << deepseek.out << deepseek.err;
  EXPECT_EQ(keys_of(deepseek.answer()),
            (std::vector<std::string>{"provider", "currency", "available", "total", "unlimited",
                                      "asOf", "currencies", "unavailableReason", "quotaNote",
                                      "name", "used", "expiresAt", "expired", "route"}));
  EXPECT_EQ(deepseek.answer()["available"], "110.00");
  EXPECT_EQ(deepseek.answer()["route"], "直连");

  // Replaces the active line in the same home. The address ends in /v1 while the quota routes sit
  // at the server's root, so the balance lookup must not simply append to it.
  write_active_line(home, "newapi", server.url("/v1"));
  const DevToolRun newapi = invoke("get_provider_balance");
  ASSERT_EQ(newapi.exit_code, 0) << newapi.out << newapi.err;
  EXPECT_EQ(newapi.answer()["currency"], "USD");
  // 987655 / 500000 = 1.97531, rounded to two decimals.
  EXPECT_EQ(newapi.answer()["available"], "1.98");
}

TEST_F(ProviderCheckDevTool, WithoutAConfigurationBothCommandsAreRefused) {
  for (const char* command : {"test_provider_connection", "get_provider_balance"}) {
    const DevToolRun run = invoke(command);
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_EQ(run.answer()["code"], "config_missing") << command;
  }
  // Proves that the refusal comes before any network traffic.
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace cxa::test
