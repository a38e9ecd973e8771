#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_exchange.hpp"
#include "http_head.hpp"
#include "http_limits.hpp"
#include "http_response.hpp"

namespace cxa::dev {

// What a connection shares with the server that accepted it.
struct ConnectionContext {
  std::shared_ptr<asio::io_context> io;
  HttpLimits limits;
  HttpHandler* handler = nullptr;
  // Called once when a connection closes, on the server's thread.
  std::function<void(const Connection*)> closed;
};

// One client's connection: reads requests one after another, hands each to
// the handler and writes its answer, or turns into an event stream. Every
// step is asynchronous and every wait has a deadline (HttpLimits), so a
// slow client holds a few kilobytes and no thread. Lives on the server's
// one thread; other threads reach it through Reply and EventStream.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, std::shared_ptr<const ConnectionContext> context);

  void start();
  void close();

  // Waiting for a request with none of it received.
  [[nodiscard]] bool is_idle() const { return phase_ == Phase::waiting && !parser_.started(); }
  [[nodiscard]] std::chrono::steady_clock::time_point idle_since() const { return idle_since_; }
  // Part of a request head received, not all of it.
  [[nodiscard]] bool is_reading_head() const { return phase_ == Phase::head; }
  [[nodiscard]] std::chrono::steady_clock::time_point head_since() const { return head_since_; }

  // Reached through Reply and EventStream.
  void respond(const Response& response);
  void open_stream(const Response& head, std::string heartbeat,
                   std::shared_ptr<EventStream> stream);
  void push_to_stream(std::string message);

 private:
  enum class Phase { waiting, head, body, handling, writing, streaming, lingering };

  void read_more();
  void on_bytes(std::string_view bytes);
  void on_head_bytes(std::string_view bytes);
  void on_head();
  void on_body_bytes(std::string_view bytes);
  void hand_over();
  void refuse(const Response& response);
  void write_response(const Response& response, bool head_only);
  void after_response();
  void linger();
  void send_next_stream_message();
  void arm(std::chrono::milliseconds after);
  void on_deadline();

  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  std::shared_ptr<const ConnectionContext> context_;
  std::vector<char> read_buffer_;
  HeadParser parser_;
  Phase phase_ = Phase::waiting;
  bool closed_ = false;
  bool keep_alive_ = true;
  std::uint64_t timer_round_ = 0;
  std::chrono::steady_clock::time_point idle_since_;
  std::chrono::steady_clock::time_point head_since_;

  std::string pending_;  // bytes read past the current head or body
  std::uint64_t body_left_ = 0;
  std::string body_;

  std::string out_;  // the response on its way out
  std::deque<std::string> stream_queue_;
  std::size_t stream_queued_bytes_ = 0;
  bool stream_writing_ = false;
  std::string heartbeat_;
  std::shared_ptr<EventStream> stream_;
};

}  // namespace cxa::dev
