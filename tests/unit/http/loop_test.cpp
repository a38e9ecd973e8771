// Requests on the event loop: many at once on one thread, a slow reader, a
// loop closed under running transfers, and the redirect check on each hop.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "http/http_client.hpp"
#include "http/transfer.hpp"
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

// Sixteen requests to a host that accepts and never answers hold no thread:
// a request to a live host on the same loop still answers, long before
// any of the silent ones could time out.
TEST_F(HttpTest, SilentHostsDoNotHoldUpOtherRequestsOnTheLoop) {
  constexpr int kSilent = 16;
  server.route("/silent", Reply{.silent = true});
  server.route("/live", Reply::text(200, "alive"));
  asio::io_context loop(1);
  int silent_finished = 0;
  for (int i = 0; i < kSilent; ++i) {
    asio::co_spawn(
        loop, http::fetch(t.ctx.settings, Profile::api, http::Request{server.url("/silent"), {}}),
        [&](const std::exception_ptr&, const Result<http::Response>&) { ++silent_finished; });
  }
  std::optional<Result<http::Response>> live;
  int silent_finished_before_live = -1;
  const auto started = std::chrono::steady_clock::now();
  asio::co_spawn(
      loop,
      [&]() -> Task<void> {
        // Every silent request is on the wire before the live one goes.
        while (server.request_count() < kSilent &&
               std::chrono::steady_clock::now() - started < 10s) {
          co_await sleep_for(5ms);
        }
        auto fetching =
            http::fetch(t.ctx.settings, Profile::api, http::Request{server.url("/live"), {}});
        live = co_await std::move(fetching);
        silent_finished_before_live = silent_finished;
        loop.stop();
      },
      asio::detached);
  loop.run_for(20s);

  ASSERT_TRUE(live.has_value()) << "the live request never finished";
  ASSERT_TRUE(*live) << live->error().display_text();
  EXPECT_EQ((*live)->body, "alive");
  EXPECT_EQ(server.request_count(), kSilent + 1u);
  EXPECT_EQ(silent_finished_before_live, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << "the api time-out is 12 s";
  // The loop goes with sixteen transfers still waiting: each leaves the
  // multi handle as its coroutine is destroyed.
}

// A reader slower than the network: the transfer pauses once its buffer is
// full instead of reading on, and every byte still arrives in order.
TEST_F(HttpTest, SlowReaderKeepsTheBufferedBodyBounded) {
  const std::string body = patterned_body(std::size_t{64} << 20);
  server.route("/big", Reply{.body = body});
  http::reset_body_buffer_high_water();
  std::size_t received = 0;
  bool in_order = true;
  int pieces = 0;
  const auto head = run_task(http::fetch_streaming(
      t.ctx.settings, Profile::download, http::Request{server.url("/big"), {}}, {},
      [&](std::string_view chunk) -> Task<Result<http::Next>> {
        in_order = in_order && chunk.size() <= body.size() - received &&
                   std::memcmp(chunk.data(), body.data() + received, chunk.size()) == 0;
        received += chunk.size();
        if (++pieces % 4 == 0) co_await sleep_for(2ms);
        co_return http::Next::more;
      }));
  ASSERT_TRUE(head) << head.error().display_text();
  EXPECT_EQ(received, body.size());
  EXPECT_TRUE(in_order);
  EXPECT_LE(http::body_buffer_high_water(), http::kBodyBufferCap);
  EXPECT_GT(http::body_buffer_high_water(), http::kBodyBufferCap / 2)
      << "the reader never fell behind: the pause was not exercised";
}

// The loop closes (the app quits) while transfers are mid-body, one of them
// paused behind its reader: their coroutines are destroyed with the loop and
// take their easy handles out of the multi handle; nothing leaks (the
// sanitizer builds check) and nothing runs afterwards.
TEST_F(HttpTest, ClosingTheLoopEndsTransfersMidBody) {
  server.route("/trickle", Reply{.body = patterned_body(100'000),
                                 .framing = Reply::Framing::chunked,
                                 .chunk_size = 1'000,
                                 .chunk_delay = 50ms});
  server.route("/big", Reply{.body = patterned_body(std::size_t{8} << 20)});
  std::size_t trickled = 0;
  bool stalled_reader_woke = false;
  bool finished = false;
  {
    asio::io_context loop(1);
    for (const char* path : {"/trickle", "/trickle", "/trickle"}) {
      asio::co_spawn(
          loop,
          http::fetch_streaming(t.ctx.settings, Profile::download,
                                http::Request{server.url(path), {}}, {},
                                [&](std::string_view chunk) -> Task<Result<http::Next>> {
                                  trickled += chunk.size();
                                  co_return http::Next::more;
                                }),
          [&](const std::exception_ptr&, const Result<http::ResponseHead>&) { finished = true; });
    }
    asio::co_spawn(
        loop,
        http::fetch_streaming(t.ctx.settings, Profile::download,
                              http::Request{server.url("/big"), {}}, {},
                              [&](std::string_view) -> Task<Result<http::Next>> {
                                co_await sleep_for(std::chrono::hours(1));
                                stalled_reader_woke = true;
                                co_return http::Next::more;
                              }),
        [&](const std::exception_ptr&, const Result<http::ResponseHead>&) { finished = true; });
    // Closed once bodies flow, however long the handshakes took (sanitizer
    // builds are slow).
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (trickled == 0 && std::chrono::steady_clock::now() < deadline) loop.run_one_for(100ms);
    loop.run_for(200ms);
  }
  EXPECT_GT(trickled, 0u) << "the transfers should have been mid-body";
  EXPECT_FALSE(finished);
  EXPECT_FALSE(stalled_reader_woke);
}

struct HopCheckCase {
  const char* name;
  int refuse_at;  // the hop the check refuses; -1: none
};

class RedirectHopCheckTest : public HttpTest, public testing::WithParamInterface<HopCheckCase> {};

// Every hop goes through the check, in order, before it is requested; a
// refusal comes back as the check's own error and nothing further is asked.
TEST_P(RedirectHopCheckTest, EveryHopIsCheckedBeforeItIsRequested) {
  server.redirect_chain("/hop", 3, "/final");
  server.route("/final", Reply::text(200, "arrived"));
  std::vector<std::string> checked;
  const http::Request request{.url = server.url("/hop"),
                              .headers = {},
                              .check_redirect = [&](std::string_view url) -> Result<void> {
                                checked.emplace_back(url);
                                if (static_cast<int>(checked.size()) - 1 == GetParam().refuse_at) {
                                  return fail(AppError::user("host_not_allowed", "refused"));
                                }
                                return {};
                              }};
  const auto response = run_task(http::fetch(t.ctx.settings, Profile::download, request));
  const std::vector<std::string> hops = {server.url("/hop/1"), server.url("/hop/2"),
                                         server.url("/final")};
  if (GetParam().refuse_at < 0) {
    ASSERT_TRUE(response) << response.error().display_text();
    EXPECT_EQ(checked, hops);
    EXPECT_EQ(server.request_count(), 4u);
    return;
  }
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().code(), "host_not_allowed");
  const auto refused = static_cast<std::size_t>(GetParam().refuse_at);
  EXPECT_EQ(checked, std::vector<std::string>(hops.begin(), hops.begin() + refused + 1));
  EXPECT_EQ(server.request_count(), refused + 1) << "the refused hop must not be requested";
}

INSTANTIATE_TEST_SUITE_P(Hops, RedirectHopCheckTest,
                         testing::Values(HopCheckCase{"all_allowed", -1},
                                         HopCheckCase{"first_refused", 0},
                                         HopCheckCase{"last_refused", 2}),
                         [](const testing::TestParamInfo<HopCheckCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace cxa::test
