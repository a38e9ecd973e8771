#include "providercheck/connection_test.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "probe_fixture.hpp"
#include "providercheck/commands.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/socket_util.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

using namespace std::chrono_literals;
using providercheck::ConnectionTestResult;

std::string sse(const std::string& type, const std::string& data) {
  return "event: " + type + "\ndata: " + data + "\n\n";
}

const std::string kCreated = sse("response.created", R"({"type":"response.created"})");
const std::string kFirstText =
    sse("response.output_text.delta", R"({"type":"response.output_text.delta","delta":"pong"})");
const std::string kCompleted = sse("response.completed", R"({"type":"response.completed"})");

Reply event_stream(std::string body) {
  return Reply{.headers = {{"Content-Type", "text/event-stream"}},
               .body = std::move(body),
               .framing = Reply::Framing::chunked};
}

// The first events at once, then nothing for ten minutes: only a client that
// stops reading (or gives up) comes back.
Reply stream_then_stall(const std::string& first, const std::string& rest) {
  Reply reply = event_stream(first + rest);
  reply.chunk_size = first.size();
  reply.chunk_delay = 10min;
  return reply;
}

class ConnectionTest : public testing::Test {
 protected:
  HttpsServer server;
  TestContext t{server.base_url()};

  ConnectionTestResult run() {
    const auto result = run_task(providercheck::test_provider_connection(t.ctx));
    EXPECT_TRUE(result) << result.error().to_ui().message;
    const std::string answer = Json(*result).dump();
    EXPECT_EQ(answer.find(kProbeToken), std::string::npos) << answer;
    return *result;
  }
};

struct ReplyCase {
  const char* name;
  Reply reply;
  const char* code;  // nullptr: ok
};

TEST_F(ConnectionTest, EachServerAnswerGivesItsDiagnosis) {
  const ReplyCase cases[] = {
      {"first text, the rest stalls", stream_then_stall(kCreated + kFirstText, kCompleted),
       nullptr},
      {"key refused", Reply::text(401, R"({"error":{"message":"Authentication Fails"}})"),
       "key_refused"},
      {"no responses route", Reply::text(404, "404 page not found"), "no_responses_endpoint"},
      {"channel cannot convert",
       Reply::text(500, R"({"error":{"code":"convert_request_failed","message":"x"}})"),
       "channel_cannot_convert"},
      {"balance", Reply::text(402, R"({"error":{"message":"Insufficient Balance"}})"),
       "insufficient_balance"},
      {"rate limited", Reply::text(429, R"({"error":{"message":"slow down"}})"), "rate_limited"},
      {"model", Reply::text(400, R"({"error":{"message":"Model Not Exist"}})"), "model_not_found"},
      {"server error", Reply::text(503, "busy"), "server_error"},
      {"stream ends without text", event_stream(kCreated + kCompleted), "no_output"},
      {"stream reports an error",
       event_stream(kCreated + sse("error", R"({"type":"error","code":"insufficient_user_quota",)"
                                            R"("message":"quota"})")),
       "insufficient_balance"},
      {"JSON error with status 200", Reply::text(200, R"({"error":{"code":"model_not_found"}})"),
       "model_not_found"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string base = "/case" + std::to_string(i) + "/v1";
    server.route(base + "/responses", cases[i].reply);
    write_active_line(t.home, "relay", server.url(base));
    const ConnectionTestResult result = run();
    EXPECT_EQ(result.status, cases[i].reply.status) << cases[i].name;
    if (cases[i].code == nullptr) {
      EXPECT_TRUE(result.ok) << cases[i].name;
      EXPECT_EQ(result.diagnosis, std::nullopt) << cases[i].name;
      EXPECT_TRUE(result.first_event_ms.has_value()) << cases[i].name;
    } else {
      EXPECT_FALSE(result.ok) << cases[i].name;
      ASSERT_TRUE(result.diagnosis) << cases[i].name;
      EXPECT_EQ(result.diagnosis->code, cases[i].code) << cases[i].name;
      EXPECT_EQ(result.first_event_ms, std::nullopt) << cases[i].name;
    }
  }
}

TEST_F(ConnectionTest, SendsOneSmallStreamingRequestWithTheBearer) {
  server.route("/v1/responses", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1/"));  // a trailing "/" adds none
  const ConnectionTestResult result = run();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(Json(result)["baseUrl"], server.url("/v1/"));
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/responses");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kProbeToken);
  EXPECT_EQ(Json::parse(requests[0].body), Json::parse(R"({"model": "probe-model",
      "input": "ping", "max_output_tokens": 16, "stream": true})"));
}

TEST_F(ConnectionTest, AStreamThatStallsBeforeAnyTextEndsAtTheTimeLimit) {
  t.ctx.settings.api_timeout = 1500ms;
  server.route("/v1/responses", stream_then_stall(kCreated, kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  const ConnectionTestResult result = run();
  EXPECT_EQ(result.status, 200);
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "unreachable");
  ASSERT_TRUE(result.detail);
  EXPECT_NE(result.detail->find("timed out"), std::string::npos) << *result.detail;
}

TEST_F(ConnectionTest, ARedirectOffTheAllowedHostsIsNotFollowed) {
  server.route("/v1/responses",
               Reply::redirect("https://localhost:" + std::to_string(server.port()) + "/x", 307));
  server.route("/x", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  const ConnectionTestResult result = run();
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "redirect_refused");
  EXPECT_EQ(result.detail, "localhost");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ConnectionTest, ARedirectToAnotherAllowedHostDropsTheBearer) {
  t.ctx.settings.allowed_hosts.push_back("localhost");
  server.route("/v1/responses",
               Reply::redirect("https://localhost:" + std::to_string(server.port()) + "/x", 307));
  server.route("/x", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  EXPECT_TRUE(run().ok);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/x");
  EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
}

TEST_F(ConnectionTest, TransportFailuresAreDiagnosesNotErrors) {
  int port = 0;
  ::close(listen_on_loopback(port));  // nothing listens there any more
  write_active_line(t.home, "relay", "https://127.0.0.1:" + std::to_string(port) + "/v1");
  ConnectionTestResult result = run();
  EXPECT_EQ(result.status, std::nullopt);
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "unreachable");

  HttpsServer stranger(untrusted_ca());
  write_active_line(t.home, "relay", stranger.url("/v1"));
  result = run();
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "tls_failure");
  EXPECT_EQ(stranger.request_count(), 0u);
}

TEST_F(ConnectionTest, LinesThatCannotBeTriedAreCommandErrors) {
  EXPECT_EQ(run_task(providercheck::test_provider_connection(t.ctx)).error().code(),
            "config_missing");
  write_active_line(t.home, "relay", "https://elsewhere.example/v1");
  EXPECT_EQ(run_task(providercheck::test_provider_connection(t.ctx)).error().code(),
            "host_not_allowed");
  write_active_line(t.home, "relay", "not a url");
  EXPECT_EQ(run_task(providercheck::test_provider_connection(t.ctx)).error().code(), "invalid_url");
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace cxa::test
