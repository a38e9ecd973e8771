#pragma once

// What a change of `model_provider` does to Codex's session lists: Codex's
// `resume --last` and the desktop app's list show only the sessions of the
// provider configured now, so a switch hides the old line's sessions (and
// shows the new line's again). Pure: the counts come from a SessionList.

#include <optional>
#include <string>
#include <string_view>

#include "codexconfig/session_tally.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

struct SessionSwitch {
  std::optional<std::string> from_provider;  // model_provider before; none when unset
  std::string to_provider;
  int hidden_sessions = 0;  // sessions of from_provider the lists stop showing
  int shown_sessions = 0;   // sessions of to_provider the lists show again
  // False when a bound cut the count: the numbers are then lower bounds.
  bool complete = true;
  std::string message;  // the same in one Chinese sentence
};

CXA_JSON_ANSWER_DECLARE(SessionSwitch);

// The provider Codex files a session under when its rollout names none.
inline constexpr std::string_view kSessionDefaultProvider = "openai";

// What switching from `from` to `to` does to the lists, or none when the
// provider does not change.
std::optional<SessionSwitch> session_switch(const std::optional<std::string>& from,
                                            std::string_view to, const SessionList& sessions);

}  // namespace cxa::codexconfig
