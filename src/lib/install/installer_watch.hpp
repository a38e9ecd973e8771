#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/async.hpp"
#include "install/catalogue.hpp"
#include "install/session_state.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// Which application a completion watch looks for, by the package id's prefix.
enum class WatchTarget { codex, flclash, none };

// "codex-" → codex, "flclash-" → flclash, anything else → none (never found).
WatchTarget watch_target_for(std::string_view package_id);

// Runs the system status's detection for `target`; false for none.
Task<bool> detect_installed(const Context& ctx, WatchTarget target);

struct WatchConfig {
  std::chrono::milliseconds interval{std::chrono::seconds(3)};
  int attempts = 120;
  std::function<Task<bool>(const Context&, WatchTarget)> detect = detect_installed;
};

// Starts a detached watch, a coroutine on `loop`: `interval` after it
// starts and after each check, up to `attempts` times, it awaits the
// detection; when the application is there it deletes the installer (on the
// context's worker pool) and reports "installed", otherwise it reports
// "installing" after each check and once more after the last one. Between
// checks it waits on a timer, holding no thread and no lock. `ctx` must
// outlive the watch (the program's context lives as long as the process); a
// loop that closes drops the watch.
void start_completion_watch(const asio::any_io_executor& loop, const Context& ctx,
                            SessionStore* session, const InstallPackage& package,
                            std::filesystem::path installer, WatchConfig config = {});

}  // namespace cxa::install
