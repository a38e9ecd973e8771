#pragma once

// The lock every change of the Codex home holds across processes (two
// windows, the window and the developer tool) for its whole sequence of
// backup, write and restore, so no two changes mix their files. Within one
// process the turn queue already orders the changes; this lock orders the
// processes.

#include <chrono>
#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "core/result.hpp"
#include "system/file_lock.hpp"

namespace cxa::codexconfig {

// The lock file in the Codex home: a dot file Codex does not read.
inline constexpr std::string_view kHomeLockFile = ".codex-assistant.lock";

// Creates the Codex home when missing and takes its lock, waiting at most
// `wait` for another process to finish (state_locked after that). Blocks the
// calling thread: call it on the worker pool.
Result<system::FileLock> lock_codex_home(const CodexPaths& paths, std::chrono::milliseconds wait);

}  // namespace cxa::codexconfig
