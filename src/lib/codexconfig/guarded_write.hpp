#pragma once

// The sequence every configuration change follows: backup, the change,
// rollback when the change fails, owner-only permissions, fresh state.

#include <functional>
#include <string>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/write_result.hpp"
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
};

Result<WriteResult> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                         std::string message, const ConfigChange& change);

}  // namespace cxa::codexconfig
