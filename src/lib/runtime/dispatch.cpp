#include "runtime/dispatch.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <cmath>
#include <deque>

#include "core/escaped_exception.hpp"
#include "core/worker_pool.hpp"

namespace cxa {

bool ArgDecoder<std::string>::decode(const Json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool ArgDecoder<bool>::decode(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool ArgDecoder<std::uint16_t>::decode(const Json& value, std::uint16_t& out) {
  // Integers only: 7890.5, -1, 70000 and "7890" are all refused. A float
  // with no fraction (7890.0) is refused too, as the page only sends integers.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > 65535) return false;
    out = static_cast<std::uint16_t>(number);
    return true;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > 65535) return false;
    out = static_cast<std::uint16_t>(number);
    return true;
  }
  return false;
}

bool ArgDecoder<std::vector<std::string>>::decode(const Json& value,
                                                  std::vector<std::string>& out) {
  if (!value.is_array()) return false;
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return false;
    items.push_back(item.get<std::string>());
  }
  out = std::move(items);
  return true;
}

std::string missing_argument_fault(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_argument_fault(std::string_view command, std::string_view key,
                                   std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected " + std::string(expected);
}

std::string unknown_command_fault(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

namespace {

// An exception that escapes a command answers an internal error (and one
// line on standard error) instead of crossing the boundary.
Answer escaped_answer(std::string_view name, const std::string& what) {
  log_escaped_exception("command " + std::string(name), what);
  return Answer{Answer::Kind::error, Json(internal_error(what).to_ui())};
}

Answer run_guarded(std::string_view name, const CommandBody& body, Context& ctx, const Json& args) {
  try {
    return body(ctx, args);
  } catch (...) {
    return escaped_answer(name, describe_current_exception());
  }
}

// The coroutine of a command that waits, answering through `respond`.
Task<void> run_async_guarded(std::string_view name, AsyncCommandBody body, Context& ctx, Json args,
                             Responder respond) {
  Answer answer;
  try {
    auto running = body(ctx, std::move(args));
    answer = co_await std::move(running);
  } catch (...) {
    answer = escaped_answer(name, describe_current_exception());
  }
  respond(std::move(answer));
}

// Runs a waiting command to its end on the calling thread, on a loop of its
// own; for a dispatcher without the backend's loop (tests, one-shot tools).
void run_async_in_place(std::string_view name, const AsyncCommandBody& body, Context& ctx,
                        const Json& args, Responder respond) {
  asio::io_context local(1);
  asio::co_spawn(local, run_async_guarded(name, body, ctx, args, std::move(respond)),
                 asio::detached);
  local.run();
}

}  // namespace

// The main-thread commands' queue on the event loop: one coroutine at a time
// takes the oldest call and runs it to its end (suspending, not blocking,
// while it waits), so calls run one after another in arrival order.
struct Dispatcher::SerialLane {
  std::mutex mutex;
  std::deque<std::function<Task<void>()>> queued;
  bool draining = false;

  void enqueue(asio::io_context& loop, std::function<Task<void>()> job) {
    {
      const std::lock_guard lock(mutex);
      queued.push_back(std::move(job));
      if (draining) return;
      draining = true;
    }
    asio::co_spawn(loop, drain(), asio::detached);
  }

  Task<void> drain() {
    while (true) {
      std::function<Task<void>()> job;
      {
        const std::lock_guard lock(mutex);
        if (queued.empty()) {
          draining = false;
          co_return;
        }
        job = std::move(queued.front());
        queued.pop_front();
      }
      // A job that throws past its own guard (an answer that cannot be
      // delivered) must not end the lane: the calls behind it still run.
      try {
        co_await job();
      } catch (...) {
        log_escaped_exception("the main-thread lane", describe_current_exception());
      }
    }
  }
};

Dispatcher::Dispatcher(Context& ctx, std::vector<Command> commands, asio::io_context* loop)
    : ctx_(ctx),
      commands_(std::move(commands)),
      loop_(loop),
      lane_(std::make_unique<SerialLane>()) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::dispatch(std::string_view name, const Json& args, Responder respond) {
  const Command* command = nullptr;
  for (const Command& candidate : commands_) {
    if (candidate.name == name) {
      command = &candidate;
      break;
    }
  }
  if (command == nullptr) return false;
  const std::string_view command_name = command->name;
  const auto* sync_body = std::get_if<CommandBody>(&command->body);
  const auto* async_body = std::get_if<AsyncCommandBody>(&command->body);

  const bool main_thread = command->placement == Placement::main_thread;
  if (loop_ == nullptr && (main_thread || async_body != nullptr || ctx_.pool == nullptr)) {
    std::unique_lock serial(main_thread_, std::defer_lock);
    if (main_thread) serial.lock();
    if (async_body != nullptr) {
      run_async_in_place(command_name, *async_body, ctx_, args, std::move(respond));
      return true;
    }
    Answer answer = run_guarded(command_name, *sync_body, ctx_, args);
    if (serial.owns_lock()) serial.unlock();
    respond(std::move(answer));
    return true;
  }

  if (main_thread) {
    // One at a time on the lane; a command that answers at once does its
    // work (file reads and writes) on a worker while the lane waits for it.
    if (async_body != nullptr) {
      lane_->enqueue(*loop_, [this, command_name, body = *async_body, args = Json(args),
                              respond = std::move(respond)]() mutable {
        return run_async_guarded(command_name, std::move(body), ctx_, std::move(args),
                                 std::move(respond));
      });
    } else {
      lane_->enqueue(*loop_,
                     [this, command_name, body = *sync_body, args,
                      respond = std::move(respond)]() mutable -> Task<void> {
                       Answer answer = co_await on_pool(
                           ctx_.pool, [&] { return run_guarded(command_name, body, ctx_, args); });
                       respond(std::move(answer));
                     });
    }
    return true;
  }
  if (async_body != nullptr) {
    asio::co_spawn(*loop_,
                   run_async_guarded(command_name, *async_body, ctx_, args, std::move(respond)),
                   asio::detached);
    return true;
  }
  ctx_.pool->post([this, command_name, body = *sync_body, args, respond = std::move(respond)] {
    respond(run_guarded(command_name, body, ctx_, args));
  });
  return true;
}

}  // namespace cxa
