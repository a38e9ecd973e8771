/*
 * Runs get_provider_balance as a whole against a test HTTPS server. Each test sets up the server's
 * routes, writes the active provider line into the test's home folder, runs the task to its end
 * and then reads the balance or the error. The tests cover the two kinds of line that have a
 * balance, the ways their requests can fail, and lines that must be turned away before a request
 * is made.
 */
#include "providercheck/balance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "probe_fixture.hpp"
#include "providercheck/commands.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

const char* const kDeepSeekBalance = R"({"is_available": true, "balance_infos": [
    {"currency": "CNY", "total_balance": "110.00", "granted_balance": "10.00",
     "topped_up_balance": "100.00"}]})";
// The numbers agree with each other: 1234567 granted less 246912 used leaves 987655. At 500000 to
// the dollar these become 2.47, 0.49 and 1.98.
const char* const kTokenUsage = R"({"code": true, "message": "ok", "data": {
    "object": "token_usage", "name": "t", "total_granted": 1234567, "total_used": 246912,
    "total_available": 987655, "unlimited_quota": false, "model_limits": {}, "expires_at": 0}})";

class BalanceTest : public testing::Test {
 protected:
  HttpsServer server;
  // Members are initialised in the order they are declared, so server must stay above t, which
  // takes its address.
  TestContext t{server.base_url()};

  // The token is answered only to its own bearer.
  void serve(const std::string& path, const std::string& body) {
    // The handler runs after serve has returned, so it must hold its own copy of body.
    server.route(path, [body](const RecordedRequest& request) {
      if (request.header("Authorization") != "Bearer " + kProbeToken) {
        return Reply::text(401, R"({"success": false, "message": "invalid token"})");
      }
      return Reply::text(200, body);
    });
  }
};

TEST_F(BalanceTest, DeepSeekLineAsksDeepSeeksBalance) {
  serve("/user/balance", kDeepSeekBalance);
  // The line uses the base URL from the settings, because the name "deepseek" is not enough: on
  // another host the line has no balance, as the last test shows.
  write_active_line(t.home, "deepseek", t.ctx.settings.deepseek_api_base_url);
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_TRUE(balance) << balance.error().to_ui().message;
  const Json answer = *balance;
  EXPECT_EQ(answer["provider"], "deepseek");
  EXPECT_EQ(answer["currency"], "CNY");
  EXPECT_EQ(answer["available"], "110.00");
  EXPECT_EQ(answer["currencies"][0]["toppedUp"], "100.00");
  // The time is expected without the "Z" suffix that marks UTC.
  EXPECT_FALSE(answer["asOf"].get<std::string>().ends_with("Z"));
}

TEST_F(BalanceTest, NewApiLineConvertsQuotaWithTheRelaysUnit) {
  serve("/api/usage/token", kTokenUsage);
  server.route(
      "/api/status",
      Reply::text(200, R"({"data": {"quota_per_unit": 500000, "quota_display_type": "USD"}})"));
  // The line's base URL ends in /v1, yet both balance routes are served from the root of the host,
  // so the path has to be replaced and not extended.
  write_active_line(t.home, "newapi", server.url("/v1"));
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_TRUE(balance) << balance.error().to_ui().message;
  EXPECT_EQ(balance->currency, "USD");
  EXPECT_EQ(balance->total, "2.47");
  EXPECT_EQ(balance->available, "1.98");
  EXPECT_EQ(balance->used, "0.49");
  EXPECT_EQ(balance->name, "t");
  EXPECT_EQ(balance->expires_at, std::nullopt);
  EXPECT_EQ(balance->quota_note, std::nullopt);
}

TEST_F(BalanceTest, NewApiWithoutAStatusKeepsRawQuota) {
  serve("/api/usage/token", kTokenUsage);
  // A failing status route must not fail the balance: the token's own figures are still good, so
  // they are shown as raw quota with the HTTP status in the note.
  server.route("/api/status", Reply::text(503, "down"));
  write_active_line(t.home, "newapi", server.url("/v1"));
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_TRUE(balance) << balance.error().to_ui().message;
  EXPECT_EQ(balance->currency, "TOKENS");
  EXPECT_EQ(balance->available, "987655");
  ASSERT_TRUE(balance->quota_note.has_value());
  EXPECT_NE(balance->quota_note->find("HTTP 503"), std::string::npos) << *balance->quota_note;
}

TEST_F(BalanceTest, AnExpiredRelayKeyIsSaidPlainly) {
  // The code here is more exact than the 401 alone, since the relay's message says the token has
  // expired. A DeepSeek line answered 401 with "invalid token" gets balance_key_refused instead.
  server.route("/api/usage/token",
               Reply::text(401, R"({"success": false, "message": "该令牌已过期"})"));
  write_active_line(t.home, "newapi", server.url("/v1"));
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_FALSE(balance);
  EXPECT_EQ(balance.error().code(), "balance_token_expired");
  EXPECT_EQ(balance.error().to_ui().detail, "该令牌已过期");
}

TEST_F(BalanceTest, AnUnreachableRelayIsNamedWithItsBalanceRoute) {
  write_active_line(t.home, "newapi", server.url("/v1"));
  // Stopped only after the line is written, so the line names a real address where nothing answers
  // any more.
  server.stop();
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_FALSE(balance);
  const UiError error = balance.error().to_ui();
  EXPECT_EQ(error.code, "network_error");
  ASSERT_TRUE(error.detail);
  // The route's name "token" is no secret; the credential stays out.
  EXPECT_NE(error.detail->find("/api/usage/token"), std::string::npos) << *error.detail;
  EXPECT_EQ(error.detail->find(kProbeToken), std::string::npos) << *error.detail;
}

TEST_F(BalanceTest, RefusedKeyIsAChineseErrorWithoutTheSecret) {
  serve("/user/balance", kDeepSeekBalance);
  // This key differs from kProbeToken, so the handler set by serve answers 401 with "invalid
  // token".
  write_active_line(t.home, "deepseek", t.ctx.settings.deepseek_api_base_url,
                    "sk-wrong-secret-0123456789abcdef");
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_FALSE(balance);
  const UiError error = balance.error().to_ui();
  EXPECT_EQ(error.code, "balance_key_refused");
  EXPECT_EQ(error.detail, "invalid token");
  // Searches the whole serialised error, so the key may not turn up in any of its fields.
  EXPECT_EQ(Json(error).dump().find("sk-wrong-secret"), std::string::npos);
}

TEST_F(BalanceTest, OtherLinesHaveNoBalance) {
  // Another provider, and the two names on hosts that are not theirs: the
  // credential is never sent to a balance endpoint it does not belong to.
  for (const auto& [provider, base] :
       {std::pair{"relay", server.url("/v1")},
        std::pair{"deepseek", std::string("https://other.example/")},
        std::pair{"newapi", std::string("https://other.example/v1")}}) {
    write_active_line(t.home, provider, base);
    const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
    ASSERT_FALSE(balance) << provider;
    EXPECT_EQ(balance.error().code(), "balance_unsupported") << provider;
  }
  // The "relay" row points at this very server, so a count of zero shows that the line is refused
  // before anything is sent to it.
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace cxa::test
