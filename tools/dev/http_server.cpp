#include "http_server.hpp"

#include <algorithm>
#include <vector>

namespace cxa::dev {
namespace {

using asio::ip::tcp;

// How long to wait before accepting again after accept failed (out of
// descriptors, say), so the loop does not spin.
constexpr std::chrono::milliseconds kAcceptRetry{100};

}  // namespace

HttpServer::HttpServer(std::shared_ptr<asio::io_context> io, HttpHandler& handler,
                       HttpLimits limits)
    : io_(std::move(io)),
      acceptor_(*io_),
      retry_timer_(*io_),
      context_(std::make_shared<ConnectionContext>()) {
  context_->io = io_;
  context_->limits = limits;
  context_->handler = &handler;
  context_->closed = [this](const Connection* connection) { connections_.erase(connection); };
}

HttpServer::~HttpServer() {
  // Connections still queued in the io_context must not call back into a
  // server that is gone.
  context_->closed = nullptr;
}

std::expected<int, std::string> HttpServer::listen(int port) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                               static_cast<asio::ip::port_type>(port));
  std::error_code error;
  acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  // SOMAXCONN: a burst of connections waits in the kernel's queue until
  // the loop accepts them, instead of being refused.
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    std::error_code ignored;
    acceptor_.close(ignored);
    return std::unexpected(error.message());
  }
  return acceptor_.local_endpoint().port();
}

void HttpServer::start() { accept_next(); }

void HttpServer::stop() {
  stopped_ = true;
  std::error_code ignored;
  acceptor_.close(ignored);
  retry_timer_.cancel();
  std::vector<std::shared_ptr<Connection>> open;
  open.reserve(connections_.size());
  for (const auto& entry : connections_) open.push_back(entry.second);
  for (const auto& connection : open) connection->close();
}

void HttpServer::accept_next() {
  acceptor_.async_accept([this](const std::error_code& error, tcp::socket socket) {
    if (stopped_ || error == asio::error::operation_aborted) return;
    if (error) {
      retry_timer_.expires_after(kAcceptRetry);
      retry_timer_.async_wait([this](const std::error_code& waited) {
        if (!waited && !stopped_) accept_next();
      });
      return;
    }
    admit(std::move(socket));
    accept_next();
  });
}

void HttpServer::admit(tcp::socket socket) {
  if (connections_.size() >= context_->limits.max_connections && !make_room()) {
    std::error_code ignored;
    socket.close(ignored);
    return;
  }
  std::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto connection = std::make_shared<Connection>(std::move(socket), context_);
  connections_.emplace(connection.get(), connection);
  connection->start();
}

bool HttpServer::make_room() {
  // The longest idle first; else the oldest of those still sending a head,
  // so that clients that never finish one cannot hold every place until
  // their deadline. A request being answered or a stream is never cut.
  std::shared_ptr<Connection> idle;
  std::shared_ptr<Connection> half_head;
  for (const auto& [key, connection] : connections_) {
    if (connection->is_idle()) {
      if (!idle || connection->idle_since() < idle->idle_since()) idle = connection;
    } else if (connection->is_reading_head()) {
      if (!half_head || connection->head_since() < half_head->head_since()) half_head = connection;
    }
  }
  const std::shared_ptr<Connection>& evicted = idle ? idle : half_head;
  if (!evicted) return false;
  evicted->close();
  return true;
}

}  // namespace cxa::dev
