#pragma once

#include <asio/io_context.hpp>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "http_head.hpp"
#include "http_response.hpp"

namespace cxa::dev {

class Connection;

// The sending end of an open event stream. Any thread may push; messages
// go out in order. A reader that falls too far behind loses the stream.
class EventStream {
 public:
  EventStream(std::weak_ptr<Connection> connection, std::shared_ptr<asio::io_context> io)
      : connection_(std::move(connection)), io_(std::move(io)) {}

  // Queues `message`; false once the stream has ended.
  bool push(std::string message);
  // Ends the stream and its connection.
  void end();
  [[nodiscard]] bool is_open() const { return open_.load(); }

  // The connection tells it it has closed.
  void mark_closed() { open_.store(false); }

 private:
  std::weak_ptr<Connection> connection_;
  std::shared_ptr<asio::io_context> io_;
  std::atomic<bool> open_{true};
};

// Where the answer to one request goes. Copies may travel to any thread;
// the first answer counts and later ones are ignored, as is an answer for
// a connection that has closed meanwhile.
class Reply {
 public:
  Reply(std::weak_ptr<Connection> connection, std::shared_ptr<asio::io_context> io)
      : connection_(std::move(connection)), io_(std::move(io)) {}

  void send(Response response) const;
  // Sends `head` without a length and keeps the connection as an event
  // stream: `heartbeat` goes out whenever it has been quiet for a while.
  [[nodiscard]] std::shared_ptr<EventStream> open_stream(Response head,
                                                         std::string heartbeat) const;

 private:
  std::weak_ptr<Connection> connection_;
  std::shared_ptr<asio::io_context> io_;
};

// What the server asks of the application.
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Runs once a head is read, before any byte of its body is: a response
  // refuses the request, and its body is then never read.
  virtual std::optional<Response> screen(const RequestHead& head) = 0;
  // Answers a request whose body has been read, through `reply`. Runs on the
  // server's thread: anything slow goes elsewhere and answers from there.
  virtual void handle(const RequestHead& head, std::string body, const Reply& reply) = 0;
};

}  // namespace cxa::dev
