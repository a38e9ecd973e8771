#pragma once

// One request's state while libcurl runs it on the loop: what the header and
// body callbacks saw, the body bytes not yet handed on, and the wait of the
// coroutine that hands them on. The body waits in a buffer of at most
// kBodyBufferCap bytes (or one delivery of libcurl's, when that is larger):
// once it is full the transfer is paused until the reader takes it.
// A transfer may also end early by a halt: a stop requested through the
// request's StopSignal, or (with a stall limit) no byte received for that
// long while the reader was waiting for more.

#include <curl/curl.h>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/error.hpp"
#include "http/curl_multi.hpp"
#include "http/http_client.hpp"

namespace cxa::http {

inline constexpr std::size_t kBodyBufferCap = std::size_t{1} << 20;

// The most body bytes any transfer has held at once since the last reset
// (for tests: a slow reader must not make it grow past the cap).
std::size_t body_buffer_high_water();
void reset_body_buffer_high_water();

class Transfer final : public TransferEnd {
 public:
  Transfer(const asio::any_io_executor& executor, CURL* easy, const Request& request,
           const HeadCheck& on_head, bool stop_after_head,
           std::optional<std::chrono::milliseconds> stall_limit = std::nullopt);
  // Leaves the multi handle when still in it.
  ~Transfer() override;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // libcurl's callbacks; `user` is the Transfer.
  static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user);
  static CURLcode tls_context_callback(CURL* easy, void* ssl_ctx, void* user);

  // Hands the transfer to the loop's driver; false when it refuses it.
  // From here on the request's stop signal and the stall limit apply.
  bool start(CurlMulti& multi);
  // Ends the transfer now (the reader stopped or failed): the connection is
  // dropped and no more bytes arrive.
  void stop();
  void stop_by_reader() {
    stopped_by_reader_ = true;
    stop();
  }

  // Suspends until body bytes wait or the transfer has ended.
  Task<void> wait();
  // Moves the waiting body bytes into `into` (emptied first) and lets a
  // paused transfer go on.
  void take_body(std::string& into);

  [[nodiscard]] bool has_body() const { return !body_.empty(); }
  [[nodiscard]] bool ended() const { return ended_ || !in_multi_; }
  [[nodiscard]] CURLcode code() const { return code_; }

  void transfer_done(CURLcode code) override;

  [[nodiscard]] const std::optional<ResponseHead>& head() const { return head_; }
  // A final HTTP/1 body with neither a length nor chunks ends only where the
  // connection does; without TLS's close_notify that end may be a cut.
  [[nodiscard]] bool body_end_unproven() const;
  [[nodiscard]] bool stopped_after_head() const { return stopped_after_head_; }
  [[nodiscard]] bool stopped_by_reader() const { return stopped_by_reader_; }
  // Why the transfer was halted (a requested stop, a stall); none otherwise.
  [[nodiscard]] const std::optional<AppError>& halt_reason() const { return halt_reason_; }
  std::optional<AppError>& callback_error() { return callback_error_; }
  // The head as libcurl knows it now, for a response whose end of head was
  // not seen as a separate line.
  [[nodiscard]] ResponseHead current_head() const;

 private:
  std::size_t on_header_line(std::string_view line);
  std::size_t on_body(std::string_view data);
  bool end_of_head();
  bool redirect_allowed();
  void wake();
  // Ends the transfer with `reason`, whatever it was doing; the first
  // reason stays.
  void halt(AppError reason);
  void note_activity() { last_activity_ = std::chrono::steady_clock::now(); }
  void arm_stall_timer();
  void on_stall_timer();

  CURL* easy_;
  const Request& request_;
  const HeadCheck& on_head_;
  bool stop_after_head_;
  CurlMulti* multi_ = nullptr;
  bool in_multi_ = false;
  bool ended_ = false;
  CURLcode code_ = CURLE_OK;

  bool has_location_ = false;
  std::string location_;
  bool chunked_ = false;
  std::optional<std::uint64_t> content_length_;
  bool in_final_response_ = false;
  std::optional<ResponseHead> head_;
  bool stopped_after_head_ = false;
  bool stopped_by_reader_ = false;
  // Set by the TLS layer when the peer's close_notify arrives. Shared with
  // the connection's TLS context, which may outlive the transfer.
  std::shared_ptr<bool> close_notify_ = std::make_shared<bool>(false);
  std::optional<AppError> callback_error_;

  std::string body_;
  bool paused_ = false;
  asio::steady_timer signal_;  // cancelled to wake the waiting reader
  bool waiting_ = false;

  std::optional<AppError> halt_reason_;
  std::uint64_t stop_listener_ = 0;           // 0: not listening to the request's stop signal
  std::chrono::milliseconds stall_limit_{0};  // 0: none
  std::chrono::steady_clock::time_point last_activity_;
  asio::steady_timer stall_timer_;
  // What handlers queued on the loop (a stop, the stall timer) hold: it
  // expires with the transfer, so a late handler finds nothing to act on.
  std::shared_ptr<Transfer*> self_ = std::make_shared<Transfer*>(this);
};

}  // namespace cxa::http
