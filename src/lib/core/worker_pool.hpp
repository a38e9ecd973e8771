#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace cxa {

// A fixed pool of worker threads with timers. Asynchronous commands run as
// tasks here; long waits (installer watches) use timers instead of sleeping
// threads, so many of them never tie up workers.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  // Runs `task` on the pool once `delay` has passed.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);
  // Waits for every queued task and timer, then stops the threads.
  void join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cxa
