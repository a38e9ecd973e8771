#pragma once

// One at a time, in arrival order: an asynchronous lock for coroutines on
// any executor. A coroutine that waits for its turn suspends without holding
// a thread; the turn passes on when the holder's Turn goes out of scope, and
// the next waiter resumes on its own executor.

#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/async.hpp"

namespace cxa {

class TurnQueue {
 public:
  // Held while it is this coroutine's turn; releases on destruction.
  class Turn {
   public:
    Turn() = default;
    explicit Turn(TurnQueue* queue) : queue_(queue) {}
    Turn(Turn&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)) {}
    Turn& operator=(Turn&& other) noexcept {
      if (this != &other) {
        release();
        queue_ = std::exchange(other.queue_, nullptr);
      }
      return *this;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { release(); }

   private:
    void release() {
      if (queue_ != nullptr) std::exchange(queue_, nullptr)->pass_on();
    }
    TurnQueue* queue_ = nullptr;
  };

  // Resumes once every earlier caller's Turn is gone.
  Task<Turn> wait_turn();

  // Whether a turn is held now (for tests).
  [[nodiscard]] bool busy() const;

 private:
  void pass_on();

  mutable std::mutex mutex_;
  bool busy_ = false;
  std::deque<std::function<void()>> waiting_;  // each resumes one waiter
};

}  // namespace cxa
