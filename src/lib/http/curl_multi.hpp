#pragma once

// libcurl's multi interface driven by an Asio event loop: one multi handle
// per io_context, kept as a service of it. libcurl says which sockets it
// wants watched and when it next needs a time-out; the loop waits for those
// (an epoll wait, no thread per transfer) and hands each event back. A
// transfer is told its end through TransferEnd.

#include <curl/curl.h>

#include <asio/any_io_executor.hpp>
#include <asio/execution_context.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <unordered_map>

namespace cxa::http {

// What the driver calls when libcurl has finished a transfer (the easy
// handle is already out of the multi handle then). Called on the loop, never
// from inside a libcurl callback of that transfer.
class TransferEnd {
 public:
  TransferEnd() = default;
  virtual ~TransferEnd() = default;
  TransferEnd(const TransferEnd&) = delete;
  TransferEnd& operator=(const TransferEnd&) = delete;

  virtual void transfer_done(CURLcode code) = 0;
};

class CurlMulti : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;  // NOLINT(readability-identifier-naming): Asio's name

  explicit CurlMulti(asio::execution_context& owner);
  ~CurlMulti() override;
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  // The driver of the loop that `executor` runs on (made on first use).
  static CurlMulti& of(const asio::any_io_executor& executor);

  // Starts `easy`; `end` hears of its end unless remove() comes first.
  // False when libcurl refuses the handle or the loop is closing.
  bool add(CURL* easy, TransferEnd* end);
  // Takes a transfer out before its end: libcurl drops its connection.
  void remove(CURL* easy);

  // Sockets watched now (for tests: none once every transfer is over).
  [[nodiscard]] std::size_t watched_sockets() const { return sockets_.size(); }

 private:
  struct Socket;
  using SocketPtr = std::shared_ptr<Socket>;

  // Asio calls this before it destroys the handlers still queued (and with
  // them the coroutines of unfinished transfers): the waits stop here, the
  // multi handle stays for those transfers to leave it.
  void shutdown() override;

  static int on_socket(CURL* easy, curl_socket_t fd, int what, void* self, void* socket);
  static int on_timer(CURLM* multi, long timeout_ms, void* self);

  void watch(const SocketPtr& socket);
  void act(const SocketPtr& socket, int direction);
  void on_timeout();
  void forget(curl_socket_t fd);
  void collect_finished();

  CURLM* multi_;
  asio::any_io_executor executor_;             // the loop's, once bound
  std::unique_ptr<asio::steady_timer> timer_;  // made when the executor is bound
  std::unordered_map<curl_socket_t, SocketPtr> sockets_;
  bool closed_ = false;
};

}  // namespace cxa::http
