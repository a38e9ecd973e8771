#include "core/io_loop.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <memory>
#include <optional>
#include <thread>

#include "core/escaped_exception.hpp"

namespace cxa {

struct IoLoop::Impl {
  // Destroyed first by close(): pending handlers go while the rest is alive.
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>(1);
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(*io)};
  std::thread thread{[this] { run(); }};

  // A handler that throws is logged and the loop carries on, as the worker
  // pool's tasks do.
  void run() {
    while (true) {
      try {
        io->run();
        return;
      } catch (...) {
        log_escaped_exception("the event loop", describe_current_exception());
      }
    }
  }
};

IoLoop::IoLoop() : impl_(std::make_unique<Impl>()) {}

IoLoop::~IoLoop() { close(); }

asio::io_context& IoLoop::context() { return *impl_->io; }

void IoLoop::stop() {
  if (!impl_->io) return;
  impl_->work.reset();
  impl_->io->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void IoLoop::close() {
  stop();
  impl_->io.reset();
}

}  // namespace cxa
