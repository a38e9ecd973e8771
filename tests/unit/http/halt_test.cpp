// Transfers that end early: a download that stalls, a stop requested from
// another thread, and replies libcurl cannot take (a head over its limits).

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "http/curl_easy.hpp"
#include "http/http_client.hpp"
#include "http/stop_signal.hpp"
#include "http_fixture.hpp"
#include "support/run_task.hpp"

namespace cxa::test {
namespace {

using namespace std::chrono_literals;
using http::Profile;

Task<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Streams the body to `on_chunk` (none: the body is read and dropped).
Result<http::ResponseHead> stream(const Settings& settings, Profile profile, http::Request request,
                                  http::ChunkSink on_chunk = {}) {
  return run_task(
      http::fetch_streaming(settings, profile, std::move(request), {}, std::move(on_chunk)));
}

// The reported case: a head that announces a body, then silence.
struct SilenceCase {
  const char* name;
  Profile profile;
  NetworkFault fault;  // the download profile's stall limit; the api profile's total limit
};

class SilenceAfterHeadTest : public HttpTest, public testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceAfterHeadTest, EndsWithTheProfilesOwnLimit) {
  server.route("/stall", Reply{.announced_length = 4000, .silent_after_head = true});
  t.ctx.settings.download_stall = 300ms;
  t.ctx.settings.api_timeout = 1500ms;
  const auto head =
      stream(t.ctx.settings, GetParam().profile, http::Request{server.url("/stall"), {}});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().network_fault(), GetParam().fault) << head.error().display_text();
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SilenceAfterHeadTest,
    testing::Values(SilenceCase{"download", Profile::download, NetworkFault::stalled},
                    SilenceCase{"api", Profile::api, NetworkFault::timed_out}),
    [](const testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

TEST_F(HttpTest, StalledDownloadSaysHowLongNothingArrived) {
  server.route("/stall", Reply{.announced_length = 4000, .silent_after_head = true});
  t.ctx.settings.download_stall = 200ms;
  const auto head =
      stream(t.ctx.settings, Profile::download, http::Request{server.url("/stall"), {}});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().display_text(),
            "GET " + server.url("/stall") + ": no data received for 200 ms");
}

// The reader, not the network, is slow: the transfer waits paused behind a
// full buffer far longer than the stall limit, and still completes.
TEST_F(HttpTest, AReaderSlowerThanTheStallLimitIsNotAStall) {
  const std::string body = patterned_body(std::size_t{6} << 20);
  server.route("/big", Reply{.body = body});
  // Wide enough that a busy machine's connect and handshake fit in it.
  t.ctx.settings.download_stall = 800ms;
  std::string received;
  int pieces = 0;
  const auto head = stream(t.ctx.settings, Profile::download, http::Request{server.url("/big"), {}},
                           [&](std::string_view chunk) -> Task<Result<http::Next>> {
                             received.append(chunk);
                             if (++pieces <= 2) co_await sleep_for(2000ms);
                             co_return http::Next::more;
                           });
  ASSERT_TRUE(head) << head.error().display_text();
  EXPECT_EQ(received, body);
}

TEST_F(HttpTest, AStopRequestedBeforeTheStartSendsNothing) {
  server.route("/file", Reply{.body = "never"});
  const auto stop = http::StopSignal::make();
  stop->request_stop(AppError::user("stopped", "已停止。"));
  stop->request_stop(AppError::user("later", "晚到的原因。"));
  const auto head = stream(t.ctx.settings, Profile::download,
                           http::Request{.url = server.url("/file"), .headers = {}, .stop = stop});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().code(), "stopped");
  EXPECT_EQ(server.request_count(), 0u);
}

// A stop from another thread ends a transfer mid-body at once, with the
// reason it was given; the rest of the body is never read.
TEST_F(HttpTest, AStopFromAnotherThreadEndsTheTransferMidBody) {
  server.route("/trickle", Reply{.body = patterned_body(200'000),
                                 .framing = Reply::Framing::chunked,
                                 .chunk_size = 1'000,
                                 .chunk_delay = 50ms});
  const auto stop = http::StopSignal::make();
  std::size_t received = 0;
  std::jthread stopper;
  const auto head = stream(
      t.ctx.settings, Profile::download,
      http::Request{.url = server.url("/trickle"), .headers = {}, .stop = stop},
      [&](std::string_view chunk) -> Task<Result<http::Next>> {
        if (received == 0) {
          stopper = std::jthread([stop] { stop->request_stop(AppError::user("stopped", "停。")); });
        }
        received += chunk.size();
        co_return http::Next::more;
      });
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().code(), "stopped");
  EXPECT_LT(received, 200'000u);
}

// What the user reads when libcurl refuses a reply; its own text stays in
// brackets for whoever reads the log.
struct ReasonCase {
  const char* name;
  CURLcode code;
  const char* curl_text;
  bool head_complete;
  const char* expected;
};

class TransportReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(TransportReasonTest, NamesRepliesTooLargeOrNotHttpInChinese) {
  const ReasonCase& c = GetParam();
  EXPECT_EQ(http::transport_reason(c.code, c.curl_text, c.head_complete), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TransportReasonTest,
    testing::Values(
        ReasonCase{"one_header_line_too_long", CURLE_OUT_OF_MEMORY, "Out of memory", false,
                   "服务器返回的响应头过大，已停止接收（Out of memory）"},
        ReasonCase{"out_of_memory_in_the_body", CURLE_OUT_OF_MEMORY, "Out of memory", true,
                   "Out of memory"},
        ReasonCase{"too_many_header_bytes", CURLE_RECV_ERROR,
                   "Too large response headers: 307957 > 307200", false,
                   "服务器返回的响应头过大，已停止接收（Too large response headers: 307957 > "
                   "307200）"},
        ReasonCase{"connection_reset", CURLE_RECV_ERROR, "Recv failure: Connection reset by peer",
                   false, "Recv failure: Connection reset by peer"},
        ReasonCase{"not_http", CURLE_WEIRD_SERVER_REPLY, "Unsupported HTTP version in response",
                   false,
                   "服务器的回复不是有效的 HTTP 响应（Unsupported HTTP version in response）"},
        ReasonCase{"refused", CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 9", false,
                   "Failed to connect to 127.0.0.1 port 9"}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// The reported case end to end: one header line of 1 MiB.
TEST_F(HttpTest, AHugeHeaderLineIsReportedAsAHeadTooLarge) {
  server.route("/huge", Reply{.headers = {{"X-Padding", std::string(std::size_t{1} << 20, 'a')}},
                              .body = "ok"});
  const auto head =
      stream(t.ctx.settings, Profile::download, http::Request{server.url("/huge"), {}});
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().display_text().find("服务器返回的响应头过大"), std::string::npos)
      << head.error().display_text();
}

}  // namespace
}  // namespace cxa::test
