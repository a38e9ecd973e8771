#pragma once

// Codex's sessions counted per provider: every rollout file under the Codex
// home's sessions/ folder, its first line read once and kept in the
// SessionIndex, so a count after the first reads only the files that are new
// or changed. Runs where it is called (a pool lane); blocking file I/O.

#include <chrono>
#include <cstddef>
#include <memory>

#include "codexconfig/session_index.hpp"
#include "codexconfig/session_tally.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// Bounds against a pathological tree, far above any real history (20,000
// sessions are counted in about a second, a few milliseconds when known).
// Past one of them the count stops and says it is incomplete; the files
// read so far stay indexed, so the next count goes further.
struct SessionCountBounds {
  std::size_t max_entries = 2'000'000;  // folder entries looked at
  std::size_t max_files = 1'000'000;    // rollout files counted
  std::chrono::milliseconds max_time{10'000};
  std::size_t max_first_line_bytes = std::size_t{1} << 20;  // a longer line is not a session
};

// A count and the files it covered (path -> what the first line said).
struct SessionCount {
  SessionList list;
  std::shared_ptr<const SessionIndex::Files> files;
};

Result<SessionCount> count_codex_sessions(const Context& ctx, SessionIndex& index,
                                          const SessionCountBounds& bounds = {});

// The count alone, for commands that say what a switch of provider does to
// Codex's session lists (session_switch.hpp). home_dir_missing when there is
// no home; an unreadable or missing sessions/ folder counts no sessions.
Result<SessionList> tally_codex_sessions(const Context& ctx, SessionIndex& index);

}  // namespace cxa::codexconfig
