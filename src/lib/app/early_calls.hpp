#pragma once

// The page's first refresh, started by the backend before the page exists.
//
// A window spends a few hundred milliseconds starting WebKit's processes and
// loading the page's script before the page can ask for anything; the
// calls of its first refresh (reads only) can run meanwhile. Each early call
// answers the first page call of the same name with no arguments, once:
// at once if its answer is in, or as soon as it comes. Past `keep_for` from
// the start, or for any other call, nothing is taken and the page's call
// runs as usual, so no answer older than that is ever shown.

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "runtime/dispatch.hpp"

namespace cxa::app {

// What the page's first refresh reads, all at once (the page's own list).
inline constexpr std::string_view kFirstRefreshCommands[] = {
    "get_system_status", "get_provider_definitions", "read_codex_config",   "get_install_packages",
    "get_newapi_status", "read_env_proxy_config",    "get_install_session", "read_install_log",
};

// How long after the start an early answer may still be handed out.
inline constexpr std::chrono::seconds kEarlyAnswerLifetime{10};

class EarlyCalls {
 public:
  // Starts one call the way the dispatcher does; false for an unknown name.
  using Start = std::function<bool(std::string_view name, const Json& args, Responder respond)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts every one of `names` with empty arguments, now.
  EarlyCalls(const Start& start, std::span<const std::string_view> names,
             std::chrono::steady_clock::duration keep_for,
             Clock now = &std::chrono::steady_clock::now);
  ~EarlyCalls();
  EarlyCalls(const EarlyCalls&) = delete;
  EarlyCalls& operator=(const EarlyCalls&) = delete;

  // When `name` with empty `args` is an early call not yet taken, and still
  // within its lifetime, `respond` is given its answer (now or later, from
  // whichever thread the answer comes on) and true is returned; `respond`
  // is then moved from. Otherwise false, and `respond` is left as it was.
  bool take(std::string_view name, const Json& args, Responder& respond);

  // The calls' names, in the order they were started (unknown names too).
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  Clock now_;
};

}  // namespace cxa::app
