#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_shape.hpp"
#include "core/result.hpp"
#include "core/worker_pool.hpp"
#include "runtime/context.hpp"

namespace asio {
class io_context;
}

namespace cxa {

// How one call ended, as the bridge hands it back to the page.
struct Answer {
  enum class Kind {
    ok,            // `value` is the command's result (null for commands without one)
    error,         // `value` is a UiError object
    bridge_fault,  // `value` is a plain string: unknown command or bad argument
  };
  Kind kind = Kind::ok;
  Json value;

  [[nodiscard]] bool succeeded() const { return kind == Kind::ok; }
};

enum class Placement { main_thread, worker_pool };

using Responder = std::function<void(Answer)>;
// A command that answers at once, on the thread its placement names.
using CommandBody = std::function<Answer(Context&, const Json& args)>;
// A command that waits (on the network, a child process, a timer): a
// coroutine on the event loop that suspends instead of holding a thread.
using AsyncCommandBody = std::function<Task<Answer>(Context&, Json args)>;

// What a command takes and answers, for the bridge's contract:
// {"args":[{"key":"packageIds","shape":S}, …],"result":S} with the shapes of
// core/json_shape.hpp, named types entered in the book.
using CommandContract = std::function<Json(ShapeBook&)>;

struct Command {
  std::string_view name;
  Placement placement;
  std::variant<CommandBody, AsyncCommandBody> body;
  // Empty for a command built without one (bind_command alone).
  CommandContract contract{};  // NOLINT(readability-redundant-member-init): rows of three values
};

// ---- argument decoding: the only place that knows the JSON types ----

template <class T>
struct ArgDecoder;

template <>
struct ArgDecoder<std::string> {
  static bool decode(const Json& value, std::string& out);
  static constexpr std::string_view kExpected = "a string";
};
template <>
struct ArgDecoder<bool> {
  static bool decode(const Json& value, bool& out);
  static constexpr std::string_view kExpected = "a boolean";
};
template <>
struct ArgDecoder<std::uint16_t> {
  static bool decode(const Json& value, std::uint16_t& out);
  static constexpr std::string_view kExpected = "an integer from 0 to 65535";
};
template <>
struct ArgDecoder<std::vector<std::string>> {
  static bool decode(const Json& value, std::vector<std::string>& out);
  static constexpr std::string_view kExpected = "an array of strings";
};

std::string missing_argument_fault(std::string_view command, std::string_view key);
std::string invalid_argument_fault(std::string_view command, std::string_view key,
                                   std::string_view expected);

template <class T>
Answer encode_result(Result<T> result) {
  if (!result) return Answer{Answer::Kind::error, Json(result.error().to_ui())};
  if constexpr (std::is_void_v<T>) {
    return Answer{Answer::Kind::ok, Json(nullptr)};
  } else {
    return Answer{Answer::Kind::ok, Json(std::move(result).value())};
  }
}

namespace detail {

// Decodes `args` into the typed arguments of a command, in order; the first
// missing or ill-typed one leaves the rejection in `fault`.
template <class... A>
bool decode_arguments(std::string_view name, const std::array<std::string_view, sizeof...(A)>& keys,
                      const Json& args, std::tuple<A...>& values, std::string& fault) {
  const auto decode_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    using T = std::tuple_element_t<I, std::tuple<A...>>;
    const std::string key(keys[I]);
    if (!args.is_object() || !args.contains(key)) {
      fault = missing_argument_fault(name, keys[I]);
      return false;
    }
    if (!ArgDecoder<T>::decode(args[key], std::get<I>(values))) {
      fault = invalid_argument_fault(name, keys[I], ArgDecoder<T>::kExpected);
      return false;
    }
    return true;
  };
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (decode_one(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (std::index_sequence_for<A...>{});
}

}  // namespace detail

namespace detail {

// A body that decodes the arguments A... under `keys` and hands them, moved,
// to `call(ctx, A&&...)`, which answers Result<R> (or, for async_body, a Task
// of it). The first missing or ill-typed argument rejects the call before
// the command runs.
template <class... A, class Call>
CommandBody sync_body(std::string_view name, std::array<std::string_view, sizeof...(A)> keys,
                      Call call) {
  return [name, keys, call](Context& ctx, const Json& args) -> Answer {
    std::tuple<std::decay_t<A>...> values;
    std::string fault;
    if (!decode_arguments(name, keys, args, values, fault)) {
      return Answer{Answer::Kind::bridge_fault, Json(fault)};
    }
    return encode_result(
        std::apply([&](auto&... value) { return call(ctx, std::move(value)...); }, values));
  };
}

// The decoded arguments are moved into the coroutine, which owns them.
template <class... A, class Call>
AsyncCommandBody async_body(std::string_view name, std::array<std::string_view, sizeof...(A)> keys,
                            Call call) {
  return [name, keys, call](Context& ctx, Json args) -> Task<Answer> {
    std::tuple<std::decay_t<A>...> values;
    std::string fault;
    if (!decode_arguments(name, keys, args, values, fault)) {
      co_return Answer{Answer::Kind::bridge_fault, Json(fault)};
    }
    // Called in a statement of its own: see Task in core/async.hpp.
    auto task = std::apply([&](auto&... value) { return call(ctx, std::move(value)...); }, values);
    co_return encode_result(co_await std::move(task));
  };
}

template <class R, class... A>
CommandContract contract_of(std::array<std::string_view, sizeof...(A)> keys) {
  return [keys](ShapeBook& book) {
    (void)keys;  // unused by a command without arguments
    Json args = Json::array();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (args.push_back(Json{{"key", keys[I]}, {"shape", shape_of<std::decay_t<A>>(book)}}), ...);
    }
    (std::index_sequence_for<A...>{});
    return Json{{"args", std::move(args)}, {"result", shape_of<R>(book)}};
  };
}

}  // namespace detail

// Binds a typed command function `Result<R> fn(Context&, A...)` to its JSON
// keys. Arguments are decoded in order; the first missing or ill-typed one
// rejects the call before the command runs.
template <class R, class... A>
CommandBody bind_command(std::string_view name, Result<R> (*fn)(Context&, A...),
                         std::array<std::string_view, sizeof...(A)> keys) {
  return detail::sync_body<A...>(
      name, keys, [fn](Context& ctx, auto&&... value) { return fn(ctx, std::move(value)...); });
}

// The same for a command that waits: `Task<Result<R>> fn(Context&, A...)`.
template <class R, class... A>
AsyncCommandBody bind_command(std::string_view name, Task<Result<R>> (*fn)(Context&, A...),
                              std::array<std::string_view, sizeof...(A)> keys) {
  return detail::async_body<A...>(
      name, keys, [fn](Context& ctx, auto&&... value) { return fn(ctx, std::move(value)...); });
}

// One row of a command table: the command's name, once, where it runs, the
// typed function and its argument keys. The argument shapes come from the
// function's parameters and the result's from its Result<R>, so the
// contract the row states is the one the body decodes and encodes.
template <class R, class... A>
Command command(std::string_view name, Placement placement, Result<R> (*fn)(Context&, A...),
                std::array<std::string_view, sizeof...(A)> keys) {
  return Command{name, placement, bind_command(name, fn, keys), detail::contract_of<R, A...>(keys)};
}
template <class R, class... A>
Command command(std::string_view name, Placement placement, Task<Result<R>> (*fn)(Context&, A...),
                std::array<std::string_view, sizeof...(A)> keys) {
  return Command{name, placement, bind_command(name, fn, keys), detail::contract_of<R, A...>(keys)};
}
// A command without arguments.
template <class R>
Command command(std::string_view name, Placement placement, Result<R> (*fn)(Context&)) {
  return command(name, placement, fn, std::array<std::string_view, 0>{});
}
template <class R>
Command command(std::string_view name, Placement placement, Task<Result<R>> (*fn)(Context&)) {
  return command(name, placement, fn, std::array<std::string_view, 0>{});
}

// A row whose function also takes state of its subsystem, `S& state`, after
// the context (the install session store): the table binds it; the state
// must outlive the table. The state is never const, so a function whose
// first argument is a const reference is an ordinary row.
template <class S, class R, class... A>
requires(!std::is_const_v<S>) Command
    command(std::string_view name, Placement placement, Result<R> (*fn)(Context&, S&, A...),
            S& state, std::array<std::string_view, sizeof...(A)> keys) {
  return Command{name, placement,
                 detail::sync_body<A...>(name, keys,
                                         [fn, &state](Context& ctx, auto&&... value) {
                                           return fn(ctx, state, std::move(value)...);
                                         }),
                 detail::contract_of<R, A...>(keys)};
}
template <class S, class R, class... A>
requires(!std::is_const_v<S>) Command
    command(std::string_view name, Placement placement, Task<Result<R>> (*fn)(Context&, S&, A...),
            S& state, std::array<std::string_view, sizeof...(A)> keys) {
  return Command{name, placement,
                 detail::async_body<A...>(name, keys,
                                          [fn, &state](Context& ctx, auto&&... value) {
                                            return fn(ctx, state, std::move(value)...);
                                          }),
                 detail::contract_of<R, A...>(keys)};
}
template <class S, class R>
requires(!std::is_const_v<S>) Command
    command(std::string_view name, Placement placement, Result<R> (*fn)(Context&, S&), S& state) {
  return command(name, placement, fn, state, std::array<std::string_view, 0>{});
}
template <class S, class R>
requires(!std::is_const_v<S>) Command command(std::string_view name, Placement placement,
                                              Task<Result<R>> (*fn)(Context&, S&), S& state) {
  return command(name, placement, fn, state, std::array<std::string_view, 0>{});
}

// The command table and its dispatch onto the main-thread lane or the pool.
class Dispatcher {
 public:
  // With `loop` (the backend's event loop), commands that wait run there as
  // coroutines and main-thread commands run one after another in arrival
  // order off the caller's thread, so the caller (the window's main loop)
  // never waits while one runs a child process or a request. Without it,
  // main-thread commands run at once on the calling thread, one at a time,
  // and a command that waits runs to its end on the calling thread.
  Dispatcher(Context& ctx, std::vector<Command> commands, asio::io_context* loop = nullptr);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Runs the call and answers it exactly once through `respond`, from
  // whichever thread finished it. Returns false, and never calls `respond`,
  // when the name is not in the table. Main-thread commands run one at a
  // time (a waiting one included) whichever threads call; pool commands run
  // beside them and beside each other.
  bool dispatch(std::string_view name, const Json& args, Responder respond);

  [[nodiscard]] const std::vector<Command>& commands() const { return commands_; }

 private:
  struct SerialLane;

  Context& ctx_;
  std::vector<Command> commands_;
  asio::io_context* loop_;
  std::unique_ptr<SerialLane> lane_;
  std::mutex main_thread_;
};

// A plain-string rejection for a name outside the table.
std::string unknown_command_fault(std::string_view name);

}  // namespace cxa
