#pragma once

// Commands that wait are C++20 coroutines on the backend's event loop
// (core/io_loop.hpp): `Task<Result<T>>` is what such a command or step
// returns, and `co_await` suspends it without holding a thread. CPU work and
// file writes go to the worker pool with `on_pool`.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/worker_pool.hpp"

// GCC 12 inlines Asio's frame allocation into some coroutines and then takes
// the frame's own operator delete for a mismatch with the operator new it
// came from (both are Asio's awaitable frame's). The warning says nothing
// about our code.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace cxa {

// Inside a coroutine, call a coroutine that takes arguments by value in a
// statement of its own and co_await the task it returns afterwards:
//   auto fetching = http::fetch(ctx, profile, std::move(request));
//   auto response = co_await std::move(fetching);
// GCC 12 destroys twice a temporary (an argument object) that lives across
// a co_await in the same full-expression.
template <class T>
using Task = asio::awaitable<T>;

namespace detail {

// The value `fn` returned, or the exception it threw.
template <class R>
struct PoolOutcome {
  std::exception_ptr error;
  std::optional<R> value;
};
template <>
struct PoolOutcome<void> {
  std::exception_ptr error;
};

template <class F>
auto run_capturing(F& fn) {
  using R = std::invoke_result_t<F&>;
  PoolOutcome<R> outcome;
  try {
    if constexpr (std::is_void_v<R>) {
      fn();
    } else {
      outcome.value.emplace(fn());
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

}  // namespace detail

// Runs `fn` on `pool` and resumes the calling coroutine on its own executor
// with what `fn` returned; an exception from `fn` is rethrown in the caller.
// Without a pool, `fn` runs in place. Callers pass a lambda that captures
// references only (`[&]`, `this`): `fn` is an argument that lives across the
// co_await of its own call, the temporary GCC 12 destroys twice.
template <class F>
Task<std::invoke_result_t<F&>> on_pool(WorkerPool* pool, F fn) {
  using R = std::invoke_result_t<F&>;
  using Outcome = detail::PoolOutcome<R>;
  if (pool == nullptr) co_return fn();
  const asio::any_io_executor home = co_await asio::this_coro::executor;
  Outcome outcome = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
      [pool, home, &fn](auto handler) {
        // WorkerPool takes copyable tasks; the handler is not.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The step counts as work on the caller's loop until it has posted
        // back: a loop run to its end (one of its own, in place) cannot
        // return and be destroyed while the post is still waking it.
        pool->post([shared, work = asio::prefer(home, asio::execution::outstanding_work_t::tracked),
                    &fn]() mutable {
          const asio::any_io_executor target = std::move(work);
          asio::post(target, [shared, outcome = detail::run_capturing(fn)]() mutable {
            std::move (*shared)(std::move(outcome));
          });
        });
      },
      asio::use_awaitable);
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Without an error the value is there.
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

}  // namespace cxa
