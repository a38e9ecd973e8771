#include "http/curl_multi.hpp"

#include <poll.h>

#include <array>
#include <asio/execution/context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>
#include <chrono>
#include <mutex>

namespace cxa::http {
namespace {

constexpr std::array<int, 2> kDirections = {CURL_POLL_IN, CURL_POLL_OUT};

std::size_t slot_of(int direction) { return direction == CURL_POLL_IN ? 0 : 1; }

// Whether `fd` can be read (or written) right now, without waiting.
bool ready_now(curl_socket_t fd, int direction) {
  const short events = direction == CURL_POLL_IN ? POLLIN : POLLOUT;
  pollfd poll_fd{.fd = fd, .events = events, .revents = 0};
  return ::poll(&poll_fd, 1, 0) > 0 && poll_fd.revents != 0;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* new_multi() {
  global_init();
  return curl_multi_init();
}

}  // namespace

// One socket libcurl asked to have watched. The descriptor is libcurl's own:
// it is released, never closed, when libcurl says it is done with it (which
// libcurl does before it closes the socket).
struct CurlMulti::Socket {
  Socket(const asio::any_io_executor& executor, curl_socket_t socket_fd)
      : fd(socket_fd), stream(executor) {
    asio::error_code error;
    stream.assign(fd, error);
  }
  ~Socket() {
    if (stream.is_open()) [[maybe_unused]]
      auto released = stream.release();
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  curl_socket_t fd;
  asio::posix::stream_descriptor stream;
  int wanted = 0;                 // CURL_POLL_IN, _OUT or _INOUT
  std::array<bool, 2> waiting{};  // a wait (or a repeat) is queued: read, write
  bool gone = false;              // libcurl no longer uses it
};

asio::execution_context::id CurlMulti::id;

CurlMulti::CurlMulti(asio::execution_context& owner)
    : asio::execution_context::service(owner), multi_(new_multi()) {
  if (multi_ == nullptr) return;
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  // Every transfer has connections of its own, as a client of its own would.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
}

CurlMulti::~CurlMulti() {
  closed_ = true;
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

CurlMulti& CurlMulti::of(const asio::any_io_executor& executor) {
  auto& driver = asio::use_service<CurlMulti>(asio::query(executor, asio::execution::context));
  if (!driver.timer_ && !driver.closed_) {
    driver.executor_ = executor;
    driver.timer_ = std::make_unique<asio::steady_timer>(executor);
  }
  return driver;
}

bool CurlMulti::add(CURL* easy, TransferEnd* end) {
  if (closed_ || multi_ == nullptr || !timer_) return false;
  if (curl_easy_setopt(easy, CURLOPT_PRIVATE, end) != CURLE_OK) return false;
  return curl_multi_add_handle(multi_, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL* easy) {
  if (multi_ != nullptr) curl_multi_remove_handle(multi_, easy);
}

void CurlMulti::shutdown() {
  closed_ = true;
  for (auto& [fd, socket] : sockets_) {
    socket->gone = true;
    [[maybe_unused]] auto released = socket->stream.release();
  }
  sockets_.clear();
  timer_.reset();
}

int CurlMulti::on_socket(CURL* /*easy*/, curl_socket_t fd, int what, void* self, void* /*socket*/) {
  auto& driver = *static_cast<CurlMulti*>(self);
  if (driver.closed_) return 0;
  if (what == CURL_POLL_REMOVE) {
    driver.forget(fd);
    return 0;
  }
  auto found = driver.sockets_.find(fd);
  if (found == driver.sockets_.end()) {
    auto socket = std::make_shared<Socket>(driver.executor_, fd);
    if (!socket->stream.is_open()) return -1;
    found = driver.sockets_.emplace(fd, std::move(socket)).first;
  }
  found->second->wanted = what;
  driver.watch(found->second);
  return 0;
}

int CurlMulti::on_timer(CURLM* /*multi*/, long timeout_ms, void* self) {
  auto& driver = *static_cast<CurlMulti*>(self);
  if (driver.closed_ || !driver.timer_) return 0;
  if (timeout_ms < 0) {
    driver.timer_->cancel();
    return 0;
  }
  // A time-out of 0 runs on the loop's next turn, never inside libcurl's call.
  driver.timer_->expires_after(std::chrono::milliseconds(timeout_ms));
  driver.timer_->async_wait([&driver](const asio::error_code& error) {
    if (!error && !driver.closed_) driver.on_timeout();
  });
  return 0;
}

void CurlMulti::watch(const SocketPtr& socket) {
  for (const int direction : kDirections) {
    const std::size_t slot = slot_of(direction);
    if ((socket->wanted & direction) == 0 || socket->waiting.at(slot)) continue;
    socket->waiting.at(slot) = true;
    // Asio's waits are edge-triggered: readiness that came while no wait was
    // queued for it (bytes libcurl left unread, room it left unused, an event
    // for a direction it did not want then) raises no new event, so a socket
    // already ready goes round again at once, on the loop's next turn.
    if (ready_now(socket->fd, direction)) {
      asio::post(executor_, [this, socket, direction] {
        socket->waiting.at(slot_of(direction)) = false;
        if (!socket->gone && !closed_) act(socket, direction);
      });
      continue;
    }
    const auto kind = direction == CURL_POLL_IN ? asio::posix::stream_descriptor::wait_read
                                                : asio::posix::stream_descriptor::wait_write;
    socket->stream.async_wait(kind, [this, socket, direction](const asio::error_code& error) {
      socket->waiting.at(slot_of(direction)) = false;
      if (!error && !socket->gone && !closed_) act(socket, direction);
    });
  }
}

void CurlMulti::act(const SocketPtr& socket, int direction) {
  int running = 0;
  curl_multi_socket_action(multi_, socket->fd, direction, &running);
  collect_finished();
  if (socket->gone || closed_) return;
  watch(socket);
}

void CurlMulti::on_timeout() {
  int running = 0;
  curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  collect_finished();
}

void CurlMulti::forget(curl_socket_t fd) {
  const auto found = sockets_.find(fd);
  if (found == sockets_.end()) return;
  found->second->gone = true;
  [[maybe_unused]] auto released = found->second->stream.release();
  sockets_.erase(found);
}

void CurlMulti::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* const easy = message->easy_handle;
    const CURLcode code = message->data.result;
    void* end = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &end);
    curl_multi_remove_handle(multi_, easy);
    if (end != nullptr) static_cast<TransferEnd*>(end)->transfer_done(code);
  }
}

}  // namespace cxa::http
