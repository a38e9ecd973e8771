#pragma once

// The start of a session as its rollout file records it, after the
// session_meta line: the first turn's context (`turn_context`, which names
// the model) and the user's first input: an `event_msg` of type
// `user_message` (earlier releases) or `item_completed` with a `UserMessage`
// item (0.177), else the first `response_item` user message that Codex did
// not add itself (the environment context, AGENTS.md instructions). Pure.

#include <string_view>

#include "codexconfig/session_index.hpp"

namespace cxa::codexconfig {

// What the records of `head` (a rollout file's first bytes, whole lines;
// a last line without its newline is ignored when `cut` says the file goes
// on) say. Lines that are not JSON objects are passed by.
SessionHead parse_session_head(std::string_view head, bool cut);

}  // namespace cxa::codexconfig
