#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace cxa::dev {

// SIGINT and SIGTERM end `serve` gracefully. They are blocked in every
// thread (call this before any thread starts) and taken by one waiting
// thread, so no handler runs in signal context.
void block_shutdown_signals();

// Waits on its own thread for SIGINT or SIGTERM and then runs `on_signal`
// once. Destruction wakes the waiter (with SIGUSR1, blocked alongside) and
// ends it without running `on_signal` if no signal came.
class ShutdownWaiter {
 public:
  explicit ShutdownWaiter(std::function<void()> on_signal);
  ~ShutdownWaiter();
  ShutdownWaiter(const ShutdownWaiter&) = delete;
  ShutdownWaiter& operator=(const ShutdownWaiter&) = delete;

 private:
  std::atomic<bool> ending_{false};
  std::thread waiter_;
};

}  // namespace cxa::dev
