/*
 * Turns a command name and JSON arguments into one command call and one answer. The decoders
 * accept a value only when its JSON type fits and leave the output alone when they refuse; the
 * fault functions word the refusals. Dispatcher looks the command up by name, then runs it on the
 * serial lane, the calling thread or the worker pool, with run_guarded around the body in each
 * case.
 */
#include "core/dispatch.hpp"

#include <cmath>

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
    // Read at full width before the check: narrowing first would turn 70000 into 4464 and accept
    // it.
    const auto number = value.get<std::uint64_t>();
    if (number > 65535) return false;
    out = static_cast<std::uint16_t>(number);
    return true;
  }
  // A value built from a signed C++ integer lands here even when it is positive, so 7890 is
  // accepted in either form.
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
  // Collected apart so that `out` stays as it was when a later item is refused: ["a", 1] changes
  // nothing.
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

// Runs one command body. An exception that escapes it answers an internal
// error (and one line on standard error) instead of crossing the boundary.
Answer run_guarded(std::string_view name, const CommandBody& body, Context& ctx, const Json& args) {
  try {
    return body(ctx, args);
  } catch (...) {
    // Has to happen inside the catch block, as the helper rethrows the exception in flight.
    const std::string what = describe_current_exception();
    log_escaped_exception("command " + std::string(name), what);
    return Answer{Answer::Kind::error, Json(internal_error(what).to_ui())};
  }
}

}  // namespace

Dispatcher::Dispatcher(Context& ctx, std::vector<Command> commands, WorkerPool* serial_lane)
    : ctx_(ctx), commands_(std::move(commands)), serial_lane_(serial_lane) {}

bool Dispatcher::dispatch(std::string_view name, const Json& args, Responder respond) {
  const Command* command = nullptr;
  for (const Command& candidate : commands_) {
    if (candidate.name == name) {
      command = &candidate;
      break;
    }
  }
  // False means the name is unknown and `respond` was not called. Once a command is found the
  // result is true, even if its answer is an error.
  if (command == nullptr) return false;

  if (command->placement == Placement::main_thread && serial_lane_ != nullptr) {
    // The task may run after this call has returned, so it takes its own copies of the body and
    // the arguments. It keeps `this` as a plain pointer: the dispatcher must outlive the queued
    // task.
    serial_lane_->post(
        [this, name = command->name, body = command->body, args, respond = std::move(respond)] {
          respond(run_guarded(name, body, ctx_, args));
        });
    return true;
  }
  if (command->placement == Placement::main_thread) {
    // Without a lane the body runs on the calling thread, and the lock lets one such command run
    // at a time.
    std::unique_lock serial(main_thread_);
    Answer answer = run_guarded(command->name, command->body, ctx_, args);
    // Released before answering, so a responder can dispatch another of these commands without
    // meeting a lock its own thread holds.
    serial.unlock();
    respond(std::move(answer));
    return true;
  }
  // With no pool, the answer arrives before dispatch returns.
  if (ctx_.pool == nullptr) {
    respond(run_guarded(command->name, command->body, ctx_, args));
    return true;
  }
  // Here `respond` runs on a pool thread, possibly before dispatch has returned to its caller.
  ctx_.pool->post([this, name = command->name, body = command->body, args,
                   respond = std::move(respond)] { respond(run_guarded(name, body, ctx_, args)); });
  return true;
}

}  // namespace cxa
