// The developer tool's HTTP server in-process, with small limits: event
// streams drop a reader that falls behind, and the connection cap makes
// room by closing the longest-idle connection, else the oldest half head.
#include "http_server.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/socket_util.hpp"
#include "system/unique_fd.hpp"

namespace cxa::dev {
namespace {

using system::UniqueFd;
using test::connect_to;
using test::send_all;

// Answers "ok", or opens an event stream on /stream and hands it over.
class FakeHandler final : public HttpHandler {
 public:
  std::optional<Response> screen(const RequestHead&) override { return std::nullopt; }
  void handle(const RequestHead& head, std::string, const Reply& reply) override {
    if (head.path() == "/stream") {
      stream.set_value(reply.open_stream(Response{}, ": quiet\n\n"));
      return;
    }
    reply.send(text_response(200, "ok"));
  }
  std::promise<std::shared_ptr<EventStream>> stream;
};

// An HttpServer on its own thread.
class RunningServer {
 public:
  explicit RunningServer(HttpLimits limits) : server_(io_, handler_, limits) {
    port_ = server_.listen(0).value_or(0);
    server_.start();
    thread_ = std::thread([this] { io_->run(); });
  }
  ~RunningServer() {
    asio::post(*io_, [this] {
      server_.stop();
      io_->stop();
    });
    thread_.join();
    // The cancelled waits hold their connections (and this loop): run them.
    io_->restart();
    io_->poll();
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  FakeHandler& handler() { return handler_; }

 private:
  std::shared_ptr<asio::io_context> io_ = std::make_shared<asio::io_context>(1);
  FakeHandler handler_;
  HttpServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Reads whatever has arrived within `wait`; empty when nothing did, and
// sets `ended` when the server closed the connection.
std::string read_some(int fd, std::chrono::milliseconds wait, bool& ended) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  ended = false;
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return {};
  char buffer[65536];
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  ended = got <= 0;
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

TEST(HttpServer, AnEventStreamDropsAReaderThatFallsBehind) {
  struct Case {
    const char* name;
    bool reads;
  };
  for (const Case c : {Case{"a reader that keeps up", true}, Case{"a reader that stops", false}}) {
    SCOPED_TRACE(c.name);
    HttpLimits limits;
    limits.max_stream_backlog = 8;
    RunningServer server(limits);
    const UniqueFd client(connect_to("127.0.0.1", server.port()));
    ASSERT_TRUE(send_all(client.get(), "GET /stream HTTP/1.1\r\n\r\n"));
    auto future = server.handler().stream.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::shared_ptr<EventStream> stream = future.get();

    // Far more than the socket buffers hold: 64 MiB in 64 KiB messages,
    // paced so that the server's thread keeps up with the pushes.
    const std::string message(64 << 10, 'm');
    std::size_t received = 0;
    bool ended = false;
    for (int i = 0; i < 1024 && stream->is_open(); ++i) {
      stream->push(message);
      if (c.reads) {
        while (received < (i + 1) * message.size() && !ended) {
          const std::size_t got =
              read_some(client.get(), std::chrono::milliseconds(2000), ended).size();
          ASSERT_GT(got, 0U) << "the stream went quiet while open, after " << received;
          received += got;
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(stream->is_open(), c.reads);
  }
}

TEST(HttpServer, PastTheConnectionCapTheLongestIdleMakesRoom) {
  HttpLimits limits;
  limits.max_connections = 3;
  RunningServer server(limits);
  const std::string get = "GET / HTTP/1.1\r\n\r\n";
  const auto answered = [](int fd) {
    bool ended = false;
    return read_some(fd, std::chrono::seconds(5), ended).starts_with("HTTP/1.1 200");
  };

  // One that sent a request and idles after its answer, then two that are
  // midway through a head (not idle).
  const UniqueFd idle(connect_to("127.0.0.1", server.port()));
  ASSERT_TRUE(send_all(idle.get(), get));
  ASSERT_TRUE(answered(idle.get()));
  std::vector<UniqueFd> busy;
  for (int i = 0; i < 2; ++i) {
    busy.emplace_back(connect_to("127.0.0.1", server.port()));
    ASSERT_TRUE(send_all(busy.back().get(), "GET / HT"));
  }
  // A newcomer takes the idle one's place and is answered.
  const UniqueFd newcomer(connect_to("127.0.0.1", server.port()));
  ASSERT_TRUE(send_all(newcomer.get(), get));
  EXPECT_TRUE(answered(newcomer.get()));
  bool ended = false;
  read_some(idle.get(), std::chrono::seconds(5), ended);
  EXPECT_TRUE(ended);

  // With nobody idle (the newcomer is midway through its next head), the
  // one that has been sending its head the longest makes room.
  ASSERT_TRUE(send_all(newcomer.get(), "GET / HT"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const UniqueFd next(connect_to("127.0.0.1", server.port()));
  ASSERT_TRUE(send_all(next.get(), get));
  EXPECT_TRUE(answered(next.get()));
  read_some(busy[0].get(), std::chrono::seconds(5), ended);
  EXPECT_TRUE(ended);
  for (const int fd : {busy[1].get(), newcomer.get()}) {
    EXPECT_TRUE(read_some(fd, std::chrono::milliseconds(100), ended).empty());
    EXPECT_FALSE(ended);
  }
}

TEST(HttpServer, AFloodOfHalfHeadsCannotLockOutARealCall) {
  const HttpLimits limits;  // the cap the developer tool serves with
  RunningServer server(limits);
  const std::size_t flood = limits.max_connections + 44;
  std::vector<UniqueFd> half_heads;
  for (std::size_t i = 0; i < flood; ++i) {
    half_heads.emplace_back(connect_to("127.0.0.1", server.port()));
    ASSERT_TRUE(send_all(half_heads.back().get(), "POST /call HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  // Every one past the cap has been taken in once as many have been closed.
  std::size_t closed = 0;
  std::vector<bool> seen(flood, false);
  for (int round = 0; round < 200 && closed < flood - limits.max_connections; ++round) {
    for (std::size_t i = 0; i < flood; ++i) {
      bool ended = false;
      if (seen[i]) continue;
      read_some(half_heads[i].get(), std::chrono::milliseconds(0), ended);
      if (ended) {
        seen[i] = true;
        ++closed;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(closed, flood - limits.max_connections);

  const UniqueFd call(connect_to("127.0.0.1", server.port()));
  ASSERT_TRUE(send_all(call.get(), "GET / HTTP/1.1\r\n\r\n"));
  bool ended = false;
  EXPECT_TRUE(read_some(call.get(), std::chrono::seconds(1), ended).starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace cxa::dev
