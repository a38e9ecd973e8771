#pragma once

#include <memory>

namespace asio {
class io_context;
}

namespace cxa {

// The backend's event loop: one Asio io_context run by one thread of its
// own. Every wait (a request on the network, a child process, a timer)
// suspends on it instead of holding a thread; CPU work goes to the worker
// pool.
class IoLoop {
 public:
  IoLoop();
  ~IoLoop();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  [[nodiscard]] asio::io_context& context();

  // Stops the loop and joins its thread. Work posted afterwards is queued
  // and never runs. Idempotent.
  void stop();

  // Stops the loop and drops every wait still queued on it (a coroutine's
  // frame with its locals, a timer's handler). Call once the threads that
  // may still post to the loop are done; context() is gone afterwards.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cxa
