#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/async.hpp"

namespace cxa::test {

// Runs a coroutine to its end on a loop of its own in the calling thread and
// gives back what it returned (an exception it threw is rethrown here).
//   auto status = test::run_task(inspect::get_system_status(t.ctx));
template <class T>
T run_task(Task<T> task) {
  asio::io_context loop(1);
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e) { error = e; });
    loop.run();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> value;
    asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e, T v) {
      error = e;
      if (!e) value.emplace(std::move(v));
    });
    loop.run();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
}

}  // namespace cxa::test
