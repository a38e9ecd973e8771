#include "http/stop_signal.hpp"

#include <asio/post.hpp>
#include <utility>

namespace cxa::http {

std::shared_ptr<StopSignal> StopSignal::make() {
  return std::shared_ptr<StopSignal>(new StopSignal());  // NOLINT: the constructor is private
}

void StopSignal::request_stop(AppError reason) {
  const std::lock_guard lock(mutex_);
  if (reason_) return;
  reason_ = std::move(reason);
  if (listener_id_ == 0) return;
  // Posted under the lock: the listener's loop outlives its registration,
  // and unlisten waits for this lock.
  asio::post(executor_, [self = shared_from_this(), id = listener_id_] { self->run_listener(id); });
}

bool StopSignal::stop_requested() const {
  const std::lock_guard lock(mutex_);
  return reason_.has_value();
}

std::optional<AppError> StopSignal::reason() const {
  const std::lock_guard lock(mutex_);
  return reason_;
}

std::uint64_t StopSignal::listen(asio::any_io_executor executor, std::function<void()> on_stop) {
  const std::lock_guard lock(mutex_);
  listener_id_ = next_id_++;
  executor_ = std::move(executor);
  on_stop_ = std::move(on_stop);
  return listener_id_;
}

void StopSignal::unlisten(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  if (listener_id_ != id) return;
  listener_id_ = 0;
  executor_ = {};
  on_stop_ = {};
}

// On the listener's loop, the same thread that unlistens: a listener still
// registered here is still alive while it runs.
void StopSignal::run_listener(std::uint64_t id) {
  std::function<void()> on_stop;
  {
    const std::lock_guard lock(mutex_);
    if (listener_id_ != id) return;
    on_stop = on_stop_;
  }
  on_stop();
}

}  // namespace cxa::http
