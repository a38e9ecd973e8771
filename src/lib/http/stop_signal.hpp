#pragma once

// Ends a request from any thread. Whoever owns a long request (a download
// batch) keeps one and puts it in the request; a command on another thread
// asks it to stop, and the transfer in flight on the loop ends at once with
// the error the asker gave.

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/error.hpp"

namespace cxa::http {

class StopSignal : public std::enable_shared_from_this<StopSignal> {
 public:
  // Always held by a shared pointer: a stop reaches the loop through a copy.
  static std::shared_ptr<StopSignal> make();

  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  ~StopSignal() = default;

  // Thread-safe; the first reason is kept, later calls change nothing. The
  // listener (if one is registered) runs on its loop soon after.
  void request_stop(AppError reason);
  [[nodiscard]] bool stop_requested() const;
  // The first reason given; none before a stop was requested.
  [[nodiscard]] std::optional<AppError> reason() const;

  // For the transfer on its loop: `on_stop` runs on `executor` once a stop
  // is requested. One listener at a time; the id removes it, and must be
  // removed (on that loop) before the loop goes away. A stop already
  // requested is not replayed: check stop_requested() first.
  std::uint64_t listen(asio::any_io_executor executor, std::function<void()> on_stop);
  void unlisten(std::uint64_t id);

 private:
  StopSignal() = default;
  void run_listener(std::uint64_t id);

  mutable std::mutex mutex_;
  std::optional<AppError> reason_;
  std::uint64_t listener_id_ = 0;  // 0: none registered
  std::uint64_t next_id_ = 1;
  asio::any_io_executor executor_;
  std::function<void()> on_stop_;
};

}  // namespace cxa::http
