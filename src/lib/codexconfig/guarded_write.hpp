#pragma once

// The sequence every configuration change follows, in the Codex home's turn
// (Context::home_writes): backup, the change, rollback when the change
// fails, owner-only permissions, fresh state, and then the installed Codex's
// verdict on what is now on disk.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/session_switch.hpp"
#include "codexconfig/write_result.hpp"
#include "core/async.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

struct ConfigChange {
  // Runs after the backup, with the files as they are now; its failure ends
  // the command and nothing is restored, since nothing was written yet.
  std::function<Result<void>()> prepare = [] { return Result<void>{}; };
  // The write; its failure restores the backup and ends the command with
  // the write's error (a failed restore added to its detail).
  std::function<Result<void>()> write;
  // Whether the write leaves a config.toml to make private (a restore of a
  // backup taken before there was one removes it).
  std::function<bool()> leaves_config = [] { return true; };
  // Files of the Codex home beyond config.toml and models.json that the
  // write may touch (plain file names): backed up with them and put back
  // when the write fails.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::vector<std::string> other_files = {};
};

// Waits for the Codex home's turn, runs the file steps on the worker pool
// and asks the installed Codex on the calling loop, still in the turn, so
// its verdict is on exactly this change. A Codex that refuses the new files
// rolls nothing back: an older Codex may refuse what a newer one needs.
// `sessions` counts Codex's sessions when the change switches the provider.
Task<Result<WriteResult>> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                               std::string message, ConfigChange change,
                                               SessionCounter sessions);

}  // namespace cxa::codexconfig
