/*
 * Creates turn queues where TurnQueue is a complete type, and guards home directory lookups.
 */
#include "runtime/context.hpp"

#include "core/turn_queue.hpp"

namespace cxa {

std::shared_ptr<TurnQueue> new_turn_queue() { return std::make_shared<TurnQueue>(); }

std::optional<std::filesystem::path> user_home(const Context& ctx) {
  // Calling an empty std::function would throw.
  return ctx.home_dir ? ctx.home_dir() : std::nullopt;
}

}  // namespace cxa
