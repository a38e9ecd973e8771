#include "core/worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "core/escaped_exception.hpp"

namespace cxa {
namespace {

// A task that throws is logged and dropped; the pool's threads and every
// other task carry on.
void run_task(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    log_escaped_exception("a background task", describe_current_exception());
  }
}

}  // namespace

struct WorkerPool::Impl {
  explicit Impl(unsigned threads) : pool(threads) {}
  asio::thread_pool pool;
};

WorkerPool::WorkerPool(unsigned threads) : impl_(std::make_unique<Impl>(threads)) {}

WorkerPool::~WorkerPool() { impl_->pool.join(); }

void WorkerPool::post(std::function<void()> task) {
  asio::post(impl_->pool, [task = std::move(task)] { run_task(task); });
}

void WorkerPool::join() { impl_->pool.join(); }

}  // namespace cxa
