#include "http/transfer.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <atomic>
#include <cctype>
#include <charconv>

#include "core/text.hpp"
#include "http/curl_easy.hpp"
#include "http/stop_signal.hpp"

namespace cxa::http {
namespace {

using namespace std::string_view_literals;

std::atomic<std::size_t> high_water{0};

void note_buffered(std::size_t size) {
  std::size_t seen = high_water.load(std::memory_order_relaxed);
  while (size > seen && !high_water.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(line[i]) != name[i]) return false;
  }
  return true;
}

std::string_view header_value(std::string_view line) {
  line.remove_prefix(line.find(':') + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
    line.remove_suffix(1);
  }
  return line;
}

// libcurl takes a TLS stream that ends without close_notify as a clean end
// of the body. For a body that only the connection's end delimits, that turns
// a cut into a complete download. Each connection's TLS context therefore
// reports the peer's close_notify alert to the transfer's flag (a shared copy
// the context frees with itself), and the transfer then refuses a
// connection-delimited body that ended without one.
using CloseNotifyFlag = std::shared_ptr<bool>;

void free_flag(void* /*parent*/, void* flag, CRYPTO_EX_DATA* /*data*/, int /*index*/, long /*argl*/,
               void* /*argp*/) {
  delete static_cast<CloseNotifyFlag*>(flag);  // NOLINT(cppcoreguidelines-owning-memory)
}

int flag_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &free_flag);
  return index;
}

void on_tls_info(const SSL* ssl, int where, int value) {
  // Only an alert read from the peer: ours, written on closing, says nothing.
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL_AD_CLOSE_NOTIFY) {
    return;
  }
  void* flag = SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), flag_index());
  if (flag != nullptr) **static_cast<CloseNotifyFlag*>(flag) = true;
}

}  // namespace

std::size_t body_buffer_high_water() { return high_water.load(std::memory_order_relaxed); }
void reset_body_buffer_high_water() { high_water.store(0, std::memory_order_relaxed); }

Transfer::Transfer(const asio::any_io_executor& executor, CURL* easy, const Request& request,
                   const HeadCheck& on_head, bool stop_after_head,
                   std::optional<std::chrono::milliseconds> stall_limit)
    : easy_(easy),
      request_(request),
      on_head_(on_head),
      stop_after_head_(stop_after_head),
      signal_(executor),
      stall_limit_(stall_limit.value_or(std::chrono::milliseconds(0))),
      stall_timer_(executor) {}

Transfer::~Transfer() {
  if (stop_listener_ != 0) request_.stop->unlisten(stop_listener_);
  stop();
}

std::size_t Transfer::header_callback(char* data, std::size_t size, std::size_t count, void* user) {
  return static_cast<Transfer*>(user)->on_header_line({data, size * count});
}

std::size_t Transfer::write_callback(char* data, std::size_t size, std::size_t count, void* user) {
  return static_cast<Transfer*>(user)->on_body({data, size * count});
}

CURLcode Transfer::tls_context_callback(CURL* /*easy*/, void* ssl_ctx, void* user) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  auto* flag = new CloseNotifyFlag(static_cast<Transfer*>(user)->close_notify_);  // NOLINT
  if (SSL_CTX_set_ex_data(context, flag_index(), flag) != 1) {
    delete flag;  // NOLINT(cppcoreguidelines-owning-memory)
    return CURLE_SSL_CONNECT_ERROR;
  }
  SSL_CTX_set_info_callback(context, &on_tls_info);
  return CURLE_OK;
}

bool Transfer::start(CurlMulti& multi) {
  multi_ = &multi;
  if (request_.stop) {
    // Checked after registering, so a stop requested in between is not lost.
    stop_listener_ =
        request_.stop->listen(signal_.get_executor(), [self = std::weak_ptr<Transfer*>(self_)] {
          if (const auto alive = self.lock()) {
            Transfer& transfer = **alive;
            transfer.halt(*transfer.request_.stop->reason());
          }
        });
    if (auto reason = request_.stop->reason()) {
      halt_reason_ = std::move(reason);
      return true;
    }
  }
  in_multi_ = multi.add(easy_, this);
  if (in_multi_ && stall_limit_.count() > 0) {
    note_activity();
    arm_stall_timer();
  }
  return in_multi_;
}

void Transfer::halt(AppError reason) {
  if (!halt_reason_) halt_reason_ = std::move(reason);
  stop();
  stall_timer_.cancel();
  ended_ = true;
  wake();
}

void Transfer::arm_stall_timer() {
  stall_timer_.expires_at(last_activity_ + stall_limit_);
  stall_timer_.async_wait([self = std::weak_ptr<Transfer*>(self_)](const asio::error_code& error) {
    const auto alive = self.lock();
    if (!error && alive) (*alive)->on_stall_timer();
  });
}

void Transfer::on_stall_timer() {
  if (ended()) return;
  // A paused transfer waits for its reader, not for the network.
  if (paused_) note_activity();
  if (std::chrono::steady_clock::now() - last_activity_ < stall_limit_) {
    arm_stall_timer();
    return;
  }
  halt(AppError::network(error_prefix(request_) + "no data received for " +
                             std::to_string(stall_limit_.count()) + " ms",
                         NetworkFault::stalled));
}

void Transfer::stop() {
  if (!in_multi_) return;
  in_multi_ = false;
  multi_->remove(easy_);
}

Task<void> Transfer::wait() {
  if (!body_.empty() || ended()) co_return;
  signal_.expires_at(asio::steady_timer::time_point::max());
  waiting_ = true;
  asio::error_code woken;
  co_await signal_.async_wait(asio::redirect_error(asio::use_awaitable, woken));
  waiting_ = false;
}

void Transfer::wake() {
  if (!waiting_) return;
  waiting_ = false;
  signal_.cancel();
}

void Transfer::take_body(std::string& into) {
  into.clear();
  into.swap(body_);
  if (paused_ && in_multi_) {
    paused_ = false;
    note_activity();
    // May hand the bytes libcurl held back straight to write_callback.
    curl_easy_pause(easy_, CURLPAUSE_CONT);
  }
}

void Transfer::transfer_done(CURLcode code) {
  in_multi_ = false;
  ended_ = true;
  code_ = code;
  stall_timer_.cancel();
  wake();
}

bool Transfer::body_end_unproven() const {
  if (!in_final_response_ || stopped_after_head_ || stopped_by_reader_ || chunked_ ||
      content_length_) {
    return false;
  }
  long version = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &version);
  if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) return false;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  return status != 204 && status != 304 && !*close_notify_;
}

ResponseHead Transfer::current_head() const {
  ResponseHead head;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  head.status = static_cast<int>(status);
  const char* effective = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
      effective != nullptr) {
    head.final_url = effective;
  }
  if (!chunked_) head.content_length = content_length_;
  return head;
}

std::size_t Transfer::on_header_line(std::string_view line) {
  note_activity();
  if (line.starts_with("HTTP/")) {
    // A new response begins (after an interim response or a redirect).
    has_location_ = false;
    chunked_ = false;
    content_length_.reset();
    in_final_response_ = false;
    return line.size();
  }
  if (line == "\r\n"sv || line == "\n"sv) return end_of_head() ? line.size() : 0;
  if (header_is(line, "location")) {
    location_ = header_value(line);
    has_location_ = !location_.empty();
  } else if (header_is(line, "transfer-encoding")) {
    chunked_ = true;
  } else if (header_is(line, "content-length")) {
    const std::string_view value = header_value(line);
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc{} && end == value.data() + value.size()) {
      content_length_ = length;
    } else {
      content_length_.reset();
    }
  }
  return line.size();
}

// False aborts the transfer.
bool Transfer::end_of_head() {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return true;  // interim
  // libcurl follows every 3xx that names a location (or fails on it: limit
  // reached, scheme refused); such a response is never the answer.
  if (status >= 300 && status < 400 && has_location_) return redirect_allowed();
  in_final_response_ = true;
  head_ = current_head();
  if (on_head_) {
    if (auto accepted = on_head_(*head_); !accepted) {
      callback_error_ = std::move(accepted).error();
      return false;
    }
  }
  if (stop_after_head_) {
    stopped_after_head_ = true;
    return false;
  }
  return true;
}

// The hop libcurl is about to follow, through the request's own check: the
// Location resolved against the address that answered with it, as libcurl
// resolves it. A Location that cannot be resolved is not followed.
bool Transfer::redirect_allowed() {
  if (!request_.check_redirect) return true;
  const char* current = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  char* next = nullptr;
  if (!url || current == nullptr ||
      curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location_.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &next, 0) != CURLUE_OK) {
    callback_error_ =
        AppError::network(error_prefix(request_) + "a redirect to an address that cannot be read");
    return false;
  }
  auto allowed = request_.check_redirect(next);
  curl_free(next);
  if (!allowed) {
    callback_error_ = std::move(allowed).error();
    return false;
  }
  return true;
}

std::size_t Transfer::on_body(std::string_view data) {
  if (!in_final_response_) return data.size();  // body of a followed redirect
  if (data.empty()) return 0;
  if (!body_.empty() && body_.size() + data.size() > kBodyBufferCap) {
    // Full: libcurl keeps these bytes and hands them over again on resuming.
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  body_.append(data);
  note_buffered(body_.size());
  note_activity();
  wake();
  return data.size();
}

}  // namespace cxa::http
