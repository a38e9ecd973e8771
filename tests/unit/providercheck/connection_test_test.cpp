/*
 * Runs the provider connection test end to end against a local HTTPS server, then checks the
 * result, the recorded requests and the progress events. A test gives the server a reply for a
 * path, writes an active line whose base URL leads there, and calls run(), which drives the
 * command to its end. Limits and allowed hosts live in t.ctx.settings and must be changed before
 * run(). What goes wrong at the service comes back as a diagnosis inside a result; a line that
 * cannot be tried at all comes back as an error of the command.
 */
#include "providercheck/connection_test.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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

// The empty line made by the last two newlines ends the event; without it a reader of the stream
// would go on waiting for more fields.
std::string sse(const std::string& type, const std::string& data) {
  return "event: " + type + "\ndata: " + data + "\n\n";
}

const std::string kCreated = sse("response.created", R"({"type":"response.created"})");
const std::string kFirstText =
    sse("response.output_text.delta", R"({"type":"response.output_text.delta","delta":"pong"})");
const std::string kCompleted = sse("response.completed", R"({"type":"response.completed"})");

// Chunked framing sends the body in pieces, so a test can set chunk_size and chunk_delay on the
// reply to shape its timing.
Reply event_stream(std::string body) {
  return Reply{.headers = {{"Content-Type", "text/event-stream"}},
               .body = std::move(body),
               .framing = Reply::Framing::chunked};
}

// The first events at once, then nothing for ten minutes: only a client that
// stops reading (or gives up) comes back.
Reply stream_then_stall(const std::string& first, const std::string& rest) {
  Reply reply = event_stream(first + rest);
  // One chunk is exactly as long as first, so the first pause falls on the border between first
  // and rest and not in the middle of an event.
  reply.chunk_size = first.size();
  reply.chunk_delay = 10min;
  return reply;
}

class ConnectionTest : public testing::Test {
 protected:
  // Declared before t, because members are built in this order and t needs the server's base URL.
  HttpsServer server;
  TestContext t{server.base_url()};

  // Expects a result even when the provider fails, since such a failure is part of the result. The
  // result is also turned into JSON and searched for the probe token, so a new field that carried
  // the key would fail the tests that come through here.
  ConnectionTestResult run() {
    const auto result = run_task(providercheck::test_provider_connection(t.ctx));
    EXPECT_TRUE(result) << result.error().to_ui().message;
    const std::string answer = Json(*result).dump();
    EXPECT_EQ(answer.find(kProbeToken), std::string::npos) << answer;
    return *result;
  }
};

// One row: what the server sends and the diagnosis code it must lead to. The expected HTTP status
// has no field of its own, as the loop reads it from reply.status.
struct ReplyCase {
  const char* name;
  Reply reply;
  const char* code;  // nullptr: ok
};

// The rows built with stream_then_stall hold back response.completed for ten minutes, so they show
// that the first text, or the start of a tool call, is enough to pass. The body can outweigh the
// status: an error object or a web page under status 200 is still a failure.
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
      {"answer only as a whole message item",
       event_stream(
           kCreated +
           sse("response.output_item.done",
               R"({"type":"response.output_item.done",)"
               R"("item":{"type":"message","content":[{"type":"output_text","text":"ok"}]}})")),
       nullptr},
      {"answer as a call of the tool",
       stream_then_stall(
           kCreated + sse("response.output_item.added",
                          R"({"type":"response.output_item.added",)"
                          R"("item":{"type":"function_call","name":"report_status"}})"),
           kCompleted),
       nullptr},
      {"failed response",
       event_stream(kCreated +
                    sse("response.failed",
                        R"({"type":"response.failed",)"
                        R"("response":{"error":{"code":"server_error","message":"x"}}})")),
       "server_error"},
      {"web page with status 200",
       Reply{.headers = {{"Content-Type", "text/html"}},
             .body = "<!doctype html><title>New API</title>"},
       "not_an_api"},
      {"Cloudflare block page",
       Reply{.status = 403,
             .headers = {{"Content-Type", "text/html"}},
             .body = "<html><title>Attention Required! | Cloudflare</title></html>"},
       "blocked_by_firewall"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A path of its own for each row, /case0/v1, /case1/v1 and so on, keeps one row's reply from
    // answering another. The line gets the base only; the command itself adds /responses.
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
      // Ends the test if there is no diagnosis, since the next line reads through the optional.
      ASSERT_TRUE(result.diagnosis) << cases[i].name;
      EXPECT_EQ(result.diagnosis->code, cases[i].code) << cases[i].name;
      // Arriving events are not enough for a time: the row whose stream ends without text did send
      // response.created, yet no first_event_ms is expected.
      EXPECT_EQ(result.first_event_ms, std::nullopt) << cases[i].name;
    }
  }
}

TEST_F(ConnectionTest, SendsOneSmallStreamingRequestWithTheBearer) {
  server.route("/v1/responses", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1/"));  // a trailing "/" adds none
  const ConnectionTestResult result = run();
  EXPECT_TRUE(result.ok);
  // The result repeats the base URL as configured, slash included, while the request target below
  // has a single slash before "responses".
  EXPECT_EQ(Json(result)["baseUrl"], server.url("/v1/"));
  const std::vector<RecordedRequest> requests = server.requests();
  // Exactly one request also rules out a retry, and the check guards the index used below.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/responses");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kProbeToken);
  const Json body = Json::parse(requests[0].body);
  EXPECT_EQ(body["model"], "probe-model");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["store"], false);
  EXPECT_FALSE(body.contains("max_output_tokens")) << "Codex sends no output cap";
  EXPECT_FALSE(body.contains("reasoning")) << "no effort configured";
  // A model may answer by calling this tool instead of writing text, which the table of answers
  // above accepts as a pass.
  ASSERT_EQ(body["tools"].size(), 1u);
  EXPECT_EQ(body["tools"][0]["type"], "function");
}

TEST_F(ConnectionTest, SendsTheConfiguredReasoningEffort) {
  server.route("/v1/responses", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  // The effort is a top-level key: it goes before the provider's table.
  const std::string config = [&] {
    // This stream is closed when the lambda returns, before the same file is opened for writing,
    // which empties it.
    std::ifstream in(t.home.codex_home() / "config.toml");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // The temporary stream is destroyed at the end of the statement, so the new text is in the file
  // before run() starts.
  std::ofstream(t.home.codex_home() / "config.toml") << "model_reasoning_effort = \"high\"\n"
                                                     << config;
  EXPECT_TRUE(run().ok);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(Json::parse(server.requests()[0].body)["reasoning"],
            Json::parse(R"({"effort": "high"})"));
}

// A stream with status 200 gives exactly one "connected" event. A 401 is an answer too, but it
// gives none.
TEST_F(ConnectionTest, SaysWhenTheServiceHasAnswered) {
  server.route("/v1/responses", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  EXPECT_TRUE(run().ok);
  EXPECT_EQ(t.events.payloads(providercheck::kConnectionProgressEvent),
            std::vector<Json>{Json::parse(R"({"stage": "connected"})")});

  // Payloads add up over runs, so the first run's event has to go before the second run is judged.
  t.events.clear();
  server.route("/v1/responses", Reply::text(401, "no"));
  EXPECT_FALSE(run().ok);
  EXPECT_TRUE(t.events.payloads(providercheck::kConnectionProgressEvent).empty());
}

TEST_F(ConnectionTest, AStreamThatStallsAfterItsHeadEndsAtTheIdleLimit) {
  // The server's pause of ten minutes outlasts both limits, and 1 s of silence is reached long
  // before the total of 60 s, so it is the idle limit that ends this run.
  t.ctx.settings.live_test_idle = 1s;
  t.ctx.settings.live_test_total = 60s;
  server.route("/v1/responses", stream_then_stall(kCreated, kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  const ConnectionTestResult result = run();
  EXPECT_FALSE(result.ok);
  // The head did arrive, so its status is kept beside the diagnosis.
  EXPECT_EQ(result.status, 200);
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "stalled_after_headers");
}

// Reasoning that goes on past the overall limit: the model is working, and
// Codex, which waits longer, would get its answer.
TEST_F(ConnectionTest, AModelStillThinkingAtTheOverallLimitCountsAsWorking) {
  // The idle limit is longer than the overall one, so silence cannot be what ends the run: the
  // 1500 ms are over before 2 s without data could pass.
  t.ctx.settings.live_test_idle = 2s;
  t.ctx.settings.live_test_total = 1500ms;
  const std::string thinking =
      sse("response.reasoning_summary_text.delta",
          R"({"type":"response.reasoning_summary_text.delta","delta":"…"})");
  std::string body = kCreated;
  // 600 events at about one per 100 ms put the text some 60 s away, far beyond the limit of 1.5 s,
  // while data keeps coming until then.
  for (int i = 0; i < 600; ++i) body += thinking;
  Reply reply = event_stream(body + kFirstText);
  reply.chunk_size = thinking.size();
  reply.chunk_delay = 100ms;
  server.route("/v1/responses", reply);
  write_active_line(t.home, "relay", server.url("/v1"));
  const ConnectionTestResult result = run();
  EXPECT_TRUE(result.ok);
  // ok and a diagnosis come together here, so a caller must not read the presence of a diagnosis
  // as a failure.
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "slow_first_output");
  EXPECT_EQ(result.detail, std::nullopt);
}

TEST_F(ConnectionTest, ARedirectOffTheAllowedHostsIsNotFollowed) {
  // The target is the same server under the name localhost, which is not on the allowed list. The
  // /x route would give a passing answer, so a redirect that was followed would show both as a
  // success and as a second request.
  server.route("/v1/responses",
               Reply::redirect("https://localhost:" + std::to_string(server.port()) + "/x", 307));
  server.route("/x", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  const ConnectionTestResult result = run();
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "redirect_refused");
  // The detail holds only the refused host, without port or path.
  EXPECT_EQ(result.detail, "localhost");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ConnectionTest, ARedirectToAnotherAllowedHostDropsTheBearer) {
  // This entry is the whole difference from the setup of the test above: with it the same redirect
  // is followed.
  t.ctx.settings.allowed_hosts.push_back("localhost");
  server.route("/v1/responses",
               Reply::redirect("https://localhost:" + std::to_string(server.port()) + "/x", 307));
  server.route("/x", event_stream(kCreated + kFirstText));
  write_active_line(t.home, "relay", server.url("/v1"));
  EXPECT_TRUE(run().ok);
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/x");
  // Server and port are the same, but the host name is not the line's, and that alone must be
  // enough to leave the key out.
  EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
}

TEST_F(ConnectionTest, TransportFailuresAreDiagnosesNotErrors) {
  // The helper reports the port it listens on through this argument. Closing the socket at once
  // leaves a port number that refuses connections.
  int port = 0;
  ::close(listen_on_loopback(port));  // nothing listens there any more
  write_active_line(t.home, "relay", "https://127.0.0.1:" + std::to_string(port) + "/v1");
  ConnectionTestResult result = run();
  // No HTTP answer came at all, so there is no status to report.
  EXPECT_EQ(result.status, std::nullopt);
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "unreachable");

  // The certificate of this server comes from a CA the client does not trust. The handshake fails
  // before any request is sent, so the bearer does not leave the client and the count below stays
  // 0.
  HttpsServer stranger(untrusted_ca());
  write_active_line(t.home, "relay", stranger.url("/v1"));
  result = run();
  ASSERT_TRUE(result.diagnosis);
  EXPECT_EQ(result.diagnosis->code, "tls_failure");
  EXPECT_EQ(stranger.request_count(), 0u);
}

TEST_F(ConnectionTest, LinesThatCannotBeTriedAreCommandErrors) {
  // These calls go round run(), which expects a result. The first one has to come before any
  // write_active_line, because it tests a home with no line configured.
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
