// The developer tool's `serve` under clients that hold connections without
// finishing requests, send heads that never end or are too large, or open
// event streams and do not read them: it keeps answering the page, and ends
// what runs past its deadlines.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "serve_process.hpp"
#include "support/socket_util.hpp"
#include "support/temp_home.hpp"
#include "system/unique_fd.hpp"

namespace cxa::test {
namespace {

using system::UniqueFd;
using Clock = std::chrono::steady_clock;

// Waits up to `limit` for the server to end the connection; true when it did.
bool closed_within(int fd, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&wait, 1, 200) <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return true;  // the end, or a reset
  }
  return false;
}

// What the server answers first on a connection after `request` (empty when
// it says nothing within a few seconds).
std::string first_answer(int port, const std::string& request) {
  const UniqueFd fd(connect_to("127.0.0.1", port));
  if (fd.get() < 0 || !send_all(fd.get(), request)) return {};
  pollfd wait{.fd = fd.get(), .events = POLLIN, .revents = 0};
  if (::poll(&wait, 1, 5000) <= 0) return {};
  char buffer[256];
  const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

class ServeLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    serve_ = std::make_unique<ServeProcess>(std::vector<std::string>{"serve", "--port", "0"});
    ASSERT_NE(serve_->port(), 0) << "first line: " << serve_->first_line();
  }

  [[nodiscard]] int port() const { return serve_->port(); }
  [[nodiscard]] std::string host_line() const {
    return "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  }

  // Whether a call sent as the page sends it is answered (with a generous
  // bound: only a server that is stuck misses it).
  bool call_is_answered() {
    httplib::Client client("127.0.0.1", port());
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    const auto res =
        client.Post("/__bridge/invoke", {{"Origin", "http://127.0.0.1:" + std::to_string(port())}},
                    R"({"command":"get_provider_definitions"})", "application/json");
    return res && res->status == 200 &&
           Json::parse(res->body, nullptr, false).value("ok", false) == true;
  }

  TempHome home_;
  std::unique_ptr<ServeProcess> serve_;
};

TEST_F(ServeLimits, CallsAreAnsweredWhileClientsHoldConnections) {
  struct Case {
    const char* name;
    // What each client of the kind sends before it goes quiet.
    std::string (*opening)(const std::string& host_line);
  };
  const Case cases[] = {
      {"heads that stop midway",
       [](const std::string& host) {
         return "POST /__bridge/invoke HTTP/1.1\r\n" + host + "X-Sl";
       }},
      {"idle kept-alive connections after a request",
       [](const std::string& host) { return "GET /__bridge.js HTTP/1.1\r\n" + host + "\r\n"; }},
      {"open event streams, never read",
       [](const std::string& host) { return "GET /__bridge/events HTTP/1.1\r\n" + host + "\r\n"; }},
  };
  std::vector<UniqueFd> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twenty-five of each: the three kinds together outnumber a pool of 64
    // connection threads.
    for (int i = 0; i < 25; ++i) {
      held.emplace_back(connect_to("127.0.0.1", port()));
      ASSERT_GE(held.back().get(), 0);
      ASSERT_TRUE(send_all(held.back().get(), c.opening(host_line())));
    }
    // Each kind on its own, then with the kinds before it still holding on.
    EXPECT_TRUE(call_is_answered());
  }
}

TEST_F(ServeLimits, ConnectionsPastTheirDeadlinesAreClosed) {
  // A head that keeps coming a byte at a time, but never ends, and a
  // connection that never sends anything.
  const UniqueFd trickle(connect_to("127.0.0.1", port()));
  const UniqueFd silent(connect_to("127.0.0.1", port()));
  ASSERT_GE(trickle.get(), 0);
  ASSERT_GE(silent.get(), 0);
  ASSERT_TRUE(send_all(trickle.get(), "GET / HTTP/1.1\r\n" + host_line() + "X-Slow: "));
  std::atomic<bool> trickling{true};
  std::thread sender([&] {
    while (trickling && send_all(trickle.get(), "x")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  // Generous bounds: the server's deadlines are a few seconds.
  EXPECT_TRUE(closed_within(silent.get(), std::chrono::seconds(30)));
  EXPECT_TRUE(closed_within(trickle.get(), std::chrono::seconds(30)));
  trickling = false;
  sender.join();
  EXPECT_TRUE(call_is_answered());
}

// Each request is sent without a body: the server answers from the head.
TEST_F(ServeLimits, HeadsAreAnsweredBeforeAnyBody) {
  const std::string host = host_line();
  struct Case {
    const char* name;
    std::string request;
    const char* status_line;
  };
  const std::vector<Case> cases = {
      {"a head past 16 KiB",
       "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(20 << 10, 'x') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"a chunked call",
       "POST /__bridge/invoke HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:" +
           std::to_string(port()) + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       "HTTP/1.1 411"},
      {"HTTP/2 over plain text", "GET / HTTP/2.0\r\n" + host + "\r\n", "HTTP/1.1 505"},
      {"not HTTP at all", "HELLO\r\n\r\n", "HTTP/1.1 400"},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
      {"a foreign Origin on the event stream",
       "GET /__bridge/events HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n",
       "HTTP/1.1 403"},
      {"a call that waits for a word before its body",
       "POST /__bridge/invoke HTTP/1.1\r\n" + host +
           "Origin: http://127.0.0.1:" + std::to_string(port()) +
           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
           "Expect: 100-continue\r\n\r\n",
       "HTTP/1.1 100 Continue\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(first_answer(port(), c.request).starts_with(c.status_line));
  }
  EXPECT_TRUE(call_is_answered());
}

TEST_F(ServeLimits, KeptAliveConnectionsServeOneRequestAfterAnother) {
  // Two requests in one write, then one that asks for the connection to end.
  const UniqueFd fd(connect_to("127.0.0.1", port()));
  ASSERT_GE(fd.get(), 0);
  timeval wait{.tv_sec = 10, .tv_usec = 0};  // a server that never closes fails, not hangs
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string get = "GET /__bridge.js HTTP/1.1\r\n" + host_line();
  ASSERT_TRUE(send_all(fd.get(), get + "\r\n" + get + "\r\n" + get + "Connection: close\r\n\r\n"));
  std::string received;
  char buffer[65536];
  for (ssize_t got; (got = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  std::size_t answers = 0;
  for (std::size_t at = 0; (at = received.find("HTTP/1.1 200 OK\r\n", at)) != std::string::npos;
       ++at) {
    ++answers;
  }
  EXPECT_EQ(answers, 3u);
  EXPECT_NE(received.find("Connection: close\r\n"), std::string::npos);
}

}  // namespace
}  // namespace cxa::test
