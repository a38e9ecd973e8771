#pragma once

// The sequence every configuration change follows: backup, the change,
// rollback when the change fails, owner-only permissions, fresh state.

#include <functional>
#include <string>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/write_result.hpp"
#include "core/async.hpp"
#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

struct ConfigChange {
  // Runs after the backup; its failure ends the command and nothing is
  // restored, since nothing was written yet.
  std::function<Result<void>()> prepare = [] { return Result<void>{}; };
  // The write; its failure restores the backup and ends the command with
  // the write's error (a failed restore added to its detail).
  std::function<Result<void>()> write;
  // Files of the Codex home beyond config.toml and models.json that the
  // write may touch (plain file names): backed up with them and put back
  // when the write fails.
  std::vector<std::string> other_files = {};
};

Result<WriteResult> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                         std::string message, const ConfigChange& change);

// The same sequence for a change whose preparation waits (on the network):
// the file steps run on the worker pool, `prepare` on the calling loop.
struct AwaitedConfigChange {
  std::function<Task<Result<void>>()> prepare;
  std::function<Result<void>()> write;
};

Task<Result<WriteResult>> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                               std::string message, AwaitedConfigChange change);

}  // namespace cxa::codexconfig
