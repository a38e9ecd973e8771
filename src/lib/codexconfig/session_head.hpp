#pragma once

// The start of a session as its rollout file records it, after the
// session_meta line: the first turn's context (`turn_context`, which names
// the model) and the user's first input (`event_msg` of type
// `user_message`; older files have only the `response_item` user message,
// after the ones Codex itself adds: the environment context, AGENTS.md
// instructions). Pure.

#include <string_view>

#include "codexconfig/session_index.hpp"

namespace cxa::codexconfig {

// What the records of `head` (a rollout file's first bytes, whole lines;
// a last line without its newline is ignored when `cut` says the file goes
// on) say. Lines that are not JSON objects are passed by.
SessionHead parse_session_head(std::string_view head, bool cut);

}  // namespace cxa::codexconfig
