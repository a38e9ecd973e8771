#pragma once

// The page's view of Codex's sessions: how many each line has (the line
// configured now first) and the latest sessions of the other lines, which
// Codex's own lists no longer show, each with the command that continues it
// on its line. Pure: the files come from a count, the heads from the
// effects in session_list.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/session_index.hpp"
#include "codexconfig/session_tally.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

struct SessionSummary {
  std::string id;        // the thread id
  std::string provider;  // as Codex files it: "openai" when the rollout names none
  std::string started_at;
  // The user's first message: secrets masked, white space collapsed, cut to
  // 80 characters ("…" after a cut); "" when the head holds none.
  std::string first_message;
  std::optional<std::string> model;  // the session's own, else the line's known default
  std::string resume_command;        // one line for a terminal (resume_command.hpp)
};

struct SessionOverview {
  // config.toml's model_provider; none when it names none (Codex then uses
  // "openai") or cannot be read.
  std::optional<std::string> current_provider;
  // The groups of the count, the current line's first, then newest first.
  std::vector<SessionGroup> sessions;
  bool complete = true;  // as the count's
  // The latest sessions of the other lines, newest first.
  std::vector<SessionSummary> others;
};

CXA_JSON_ANSWER_DECLARE(SessionSummary);
CXA_JSON_ANSWER_DECLARE(SessionOverview);

inline constexpr std::size_t kLatestPerLine = 5;
inline constexpr std::size_t kLatestInAll = 10;
inline constexpr std::size_t kFirstMessageCharacters = 80;

// The provider a session is filed under.
std::string filed_provider(const SessionMeta& meta);

// One indexed session: its path and what its first line said.
struct IndexedSession {
  std::string path;
  FileStamp stamp;
  SessionMeta meta;
};

// The latest sessions (by start, then path) of every line but `current`
// (none: "openai"): at most kLatestPerLine of each and kLatestInAll in all,
// newest first.
std::vector<IndexedSession> latest_of_other_lines(const SessionIndex::Files& files,
                                                  const std::optional<std::string>& current);

// The groups with the current line's first, the others in their order.
std::vector<SessionGroup> current_line_first(std::vector<SessionGroup> groups,
                                             const std::optional<std::string>& current);

// A first message as the page shows it: `secrets` masked, then anything
// else token-like (core/redact.hpp), then cut.
std::string shown_message(std::string_view message, const std::vector<std::string>& secrets);

// The summary of one of those sessions, given what its head says.
SessionSummary summarize_session(const IndexedSession& session, const SessionHead& head,
                                 const std::vector<std::string>& secrets);

}  // namespace cxa::codexconfig
