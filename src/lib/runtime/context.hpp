#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/build_target.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "platform/platform_config.hpp"

namespace cxa {

class WorkerPool;
class TurnQueue;

// Broadcasts (event name, payload) to every listener; fire-and-forget.
using EventSink = std::function<void(std::string_view event, const Json& payload)>;

// Wall clock and monotonic clock, replaceable in tests.
struct Clock {
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  std::function<std::chrono::steady_clock::time_point()> steady_now = [] {
    return std::chrono::steady_clock::now();
  };
};

// A new queue for the turns of the commands that change the Codex home.
std::shared_ptr<TurnQueue> new_turn_queue();

// Everything a command needs from outside, built once by the app, the
// developer tool or a test. Commands receive it by reference.
struct Context {
  Settings settings;
  BuildTarget target;
  platform::PlatformConfig platform;
  Clock clock;
  // The current user's home directory; none when it cannot be found.
  std::function<std::optional<std::filesystem::path>()> home_dir;
  // The per-user application data directory; none when it cannot be named.
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  EventSink emit = [](std::string_view, const Json&) {};
  WorkerPool* pool = nullptr;
  // Every command that changes the Codex home (configuration writes, mends,
  // restores, the environment proxy) takes its turn here, one at a time,
  // whichever thread or loop it runs on.
  std::shared_ptr<TurnQueue> home_writes = new_turn_queue();
};

// What ctx.home_dir answers; none when it is unset.
std::optional<std::filesystem::path> user_home(const Context& ctx);

}  // namespace cxa
