#pragma once

// What a change of `model_provider` does to Codex's session lists: Codex's
// `resume --last` and the desktop app's list show only the sessions of the
// provider configured now, so a switch hides the old line's sessions (and
// shows the new line's again). Pure: the counts come from a SessionList.

#include <functional>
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

// Counts the sessions of the Codex home when asked (only when the provider
// changes: a count reads every rollout file).
using SessionCounter = std::function<SessionList()>;

// The `model_provider` a config.toml text sets; none when it sets none or
// is not TOML.
std::optional<std::string> provider_in(const std::optional<std::string>& config_text);

// The provider Codex files a session under when its rollout names none.
inline constexpr std::string_view kSessionDefaultProvider = "openai";

// What the change of config.toml from `before` to `after` (none: no file)
// does to the lists, counting with `count` only when the provider changes.
std::optional<SessionSwitch> session_switch_of(const std::optional<std::string>& before,
                                               const std::optional<std::string>& after,
                                               const SessionCounter& count);

// A few words for a one-sentence summary ("隐藏 deepseek 线路的 12 个会话"),
// empty when the switch hides none.
std::string hidden_sessions_words(const SessionSwitch& change);

// What switching from `from` to `to` does to the lists, or none when the
// provider does not change.
std::optional<SessionSwitch> session_switch(const std::optional<std::string>& from,
                                            std::string_view to, const SessionList& sessions);

}  // namespace cxa::codexconfig
