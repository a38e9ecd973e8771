#pragma once

#include <functional>
#include <memory>

namespace cxa {

// A fixed pool of worker threads for CPU work and file I/O (commands placed
// on the pool, and on_pool steps of coroutines). Waits belong on the event
// loop (core/io_loop.hpp), never here.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  // Waits for every queued task, then stops the threads.
  void join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cxa
