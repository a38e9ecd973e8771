#include "core/turn_queue.hpp"

namespace cxa {

Task<TurnQueue::Turn> TurnQueue::wait_turn() {
  const asio::any_io_executor home = co_await asio::this_coro::executor;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this, home](auto handler) {
        // The queue keeps copyable callbacks; the handler is not.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The waiter counts as work on its loop until it has been resumed.
        auto resume = [shared, work = asio::prefer(
                                   home, asio::execution::outstanding_work_t::tracked)]() mutable {
          const asio::any_io_executor target = std::move(work);
          asio::post(target, [shared]() mutable { std::move (*shared)(); });
        };
        std::unique_lock lock(mutex_);
        if (busy_) {
          waiting_.emplace_back(std::move(resume));
          return;
        }
        busy_ = true;
        lock.unlock();
        resume();
      },
      asio::use_awaitable);
  co_return Turn(this);
}

bool TurnQueue::busy() const {
  const std::lock_guard lock(mutex_);
  return busy_;
}

void TurnQueue::pass_on() {
  std::unique_lock lock(mutex_);
  if (waiting_.empty()) {
    busy_ = false;
    return;
  }
  const std::function<void()> next = std::move(waiting_.front());
  waiting_.pop_front();
  lock.unlock();
  // Still busy: the turn goes straight to the next waiter.
  next();
}

}  // namespace cxa
