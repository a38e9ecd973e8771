#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>

#include "http_connection.hpp"
#include "http_exchange.hpp"
#include "http_limits.hpp"

namespace cxa::dev {

// A small HTTP/1.1 server on 127.0.0.1 that runs on whichever one thread
// runs its io_context. Accepts all the time, with the system's largest
// listen backlog, and keeps at most `max_connections` open: past that the
// longest-idle connection makes room, or the newcomer is turned away.
class HttpServer {
 public:
  HttpServer(std::shared_ptr<asio::io_context> io, HttpHandler& handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free one) and returns the port, or
  // why it cannot.
  std::expected<int, std::string> listen(int port);
  // Starts accepting; the io_context's thread does the rest.
  void start();
  // Stops accepting and closes every connection; on the io_context's thread.
  void stop();

 private:
  void accept_next();
  void admit(asio::ip::tcp::socket socket);
  bool make_room();

  std::shared_ptr<asio::io_context> io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer retry_timer_;
  std::shared_ptr<ConnectionContext> context_;
  std::unordered_map<const Connection*, std::shared_ptr<Connection>> connections_;
  bool stopped_ = false;
};

}  // namespace cxa::dev
