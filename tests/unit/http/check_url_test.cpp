#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/network_check.hpp"
#include "http_fixture.hpp"
#include "support/run_task.hpp"

namespace cxa::test {
namespace {

using namespace std::chrono_literals;

struct AnsweredCase {
  const char* name;
  Reply reply;
  const char* message;
};

class CheckUrlAnsweredTest : public HttpTest, public testing::WithParamInterface<AnsweredCase> {};

// Whatever the status, a response is "reachable", and the phrase is the
// standard one, not the server's own.
TEST_P(CheckUrlAnsweredTest, ReportsTheStatusWithItsStandardPhrase) {
  server.route("/status", GetParam().reply);
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "Service", server.url("/status")));
  EXPECT_TRUE(check.reachable);
  EXPECT_EQ(check.message, GetParam().message);
  EXPECT_EQ(server.request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CheckUrlAnsweredTest,
    testing::Values(AnsweredCase{"ok", Reply::text(200, "hello"), "HTTP 200 OK"},
                    AnsweredCase{"not_found", Reply::text(404, "missing"), "HTTP 404 Not Found"},
                    AnsweredCase{"own_reason_phrase", Reply{.status = 503, .reason = "Relay Busy"},
                                 "HTTP 503 Service Unavailable"},
                    AnsweredCase{"no_standard_phrase", Reply{.status = 599, .reason = "Odd"},
                                 "HTTP 599"},
                    // A 3xx without a location is an answer, not a redirect.
                    AnsweredCase{"redirect_status_without_location", Reply{.status = 300},
                                 "HTTP 300 Multiple Choices"}),
    [](const testing::TestParamInfo<AnsweredCase>& info) { return std::string(info.param.name); });

TEST_F(HttpTest, CheckKeepsNameAndUrlExactlyAsGiven) {
  server.route("/api/status", Reply::text(200, "{}"));
  const std::string url = server.url("/api/status?probe=1#top");
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "NewAPI", url));
  EXPECT_EQ(check.name, "NewAPI");
  EXPECT_EQ(check.url, url);
  EXPECT_TRUE(check.reachable);
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, "/api/status?probe=1");
}

TEST_F(HttpTest, CheckFollowsThreeRedirects) {
  server.redirect_chain("/hop", 3, "/final");
  server.route("/final", Reply::text(204, ""));
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "Mirror", server.url("/hop")));
  EXPECT_TRUE(check.reachable) << check.message;
  EXPECT_EQ(check.message, "HTTP 204 No Content");
  EXPECT_EQ(server.request_count(), 4u);
}

TEST_F(HttpTest, CheckFailsOnTheFourthRedirect) {
  server.redirect_chain("/hop", 4, "/final");
  server.route("/final", Reply::text(200, "never"));
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "Mirror", server.url("/hop")));
  EXPECT_FALSE(check.reachable);
  EXPECT_NE(check.message.find("redirect"), std::string::npos) << check.message;
  for (const RecordedRequest& request : server.requests()) EXPECT_NE(request.path, "/final");
}

TEST_F(HttpTest, CheckRefusesARedirectToPlainHttp) {
  server.route("/downgrade",
               Reply::redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/plain"));
  const NetworkCheck check =
      run_task(check_url(t.ctx.settings, "Mirror", server.url("/downgrade")));
  EXPECT_FALSE(check.reachable);
  EXPECT_FALSE(check.message.empty());
  EXPECT_EQ(server.connection_count(), 1u) << "no connection may be made for the http address";
}

// Only the head is awaited: a body that never finishes does not matter.
TEST_F(HttpTest, CheckDoesNotWaitForTheBody) {
  server.route("/stalls", Reply{.body = patterned_body(64 * 1024),
                                .chunk_size = 16,
                                .chunk_delay = std::chrono::minutes(10)});
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "Script", server.url("/stalls")));
  EXPECT_TRUE(check.reachable) << check.message;
  EXPECT_EQ(check.message, "HTTP 200 OK");
}

TEST_F(HttpTest, CheckOfASilentServerGivesUpAfterTheTimeLimit) {
  server.route("/silent", Reply{.silent = true});
  const NetworkCheck check =
      run_task(check_url(t.ctx.settings, "DeepSeek API", server.url("/silent")));
  EXPECT_FALSE(check.reachable);
  EXPECT_NE(check.message.find("timed out"), std::string::npos) << check.message;
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(HttpTest, CheckOfAnUntrustedServerIsUnreachableWithARedactedMessage) {
  HttpsServer stranger(untrusted_ca());
  stranger.route("/v1/secret_token_in_path", Reply::text(200, "hi"));
  const NetworkCheck check =
      run_task(check_url(t.ctx.settings, "NewAPI", stranger.url("/v1/secret_token_in_path")));
  EXPECT_FALSE(check.reachable);
  EXPECT_NE(check.message.find("certificate"), std::string::npos) << check.message;
  EXPECT_EQ(check.message.find("secret_token"), std::string::npos) << check.message;
  EXPECT_NE(check.message.find("[已脱敏]"), std::string::npos) << check.message;
  EXPECT_EQ(stranger.request_count(), 0u);
}

struct RefusedCase {
  const char* name;
  std::string (*url)(const HttpsServer&);
};

class CheckUrlRefusedTest : public HttpTest, public testing::WithParamInterface<RefusedCase> {};

// Each of these would reach the running server if it were contacted.
TEST_P(CheckUrlRefusedTest, SaysNotAllowedAndContactsNothing) {
  server.route("/", Reply::text(200, "hello"));
  const std::string url = GetParam().url(server);
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "Service", url));
  EXPECT_FALSE(check.reachable);
  EXPECT_EQ(check.message, "URL 不在允许列表。");
  EXPECT_EQ(check.url, url);
  EXPECT_EQ(server.connection_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CheckUrlRefusedTest,
    testing::Values(RefusedCase{"host_not_allowed",
                                [](const HttpsServer& s) {
                                  return "https://localhost:" + std::to_string(s.port()) + "/";
                                }},
                    RefusedCase{"plain_http",
                                [](const HttpsServer& s) {
                                  return "http://127.0.0.1:" + std::to_string(s.port()) + "/";
                                }},
                    RefusedCase{"not_a_url",
                                [](const HttpsServer&) { return std::string("127.0.0.1/"); }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(NetworkCheckJson, HasItsFourKeysInOrder) {
  const Json json = NetworkCheck{"DeepSeek API", "https://api.deepseek.com/", false, "timed out"};
  EXPECT_EQ(json.dump(),
            R"({"name":"DeepSeek API","url":"https://api.deepseek.com/","reachable":false,)"
            R"("message":"timed out"})");
}

}  // namespace
}  // namespace cxa::test
