#include "codexconfig/guarded_write.hpp"

#include <algorithm>

#include "codexconfig/backups.hpp"
#include "codexconfig/codex_probe.hpp"
#include "codexconfig/config_state.hpp"
#include "codexconfig/home_lock.hpp"
#include "codexconfig/write_targets.hpp"
#include "core/turn_queue.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {
namespace {

// Whether every file the backup holds is on disk exactly as the backup has
// it (a file it records as absent still absent). Anything unreadable counts
// as changed.
bool unchanged_since(const CodexPaths& paths, const BackupInfo& backup) {
  const auto plan = plan_restore(paths, backup);
  return plan && std::ranges::all_of(plan->files, [](const PlannedFile& file) {
           const auto current = read_current_file(file.path);
           return current && *current == file.after;
         });
}

// The answer to a failed write: its own error, after the backup is put back
// when the write had changed anything. A failed restore leaves whatever it
// managed to put back and is told in the detail.
AppError roll_back(const CodexPaths& paths, const BackupInfo& backup, AppError written) {
  if (unchanged_since(paths, backup)) return written;
  if (auto restored = restore_backup_files(paths, backup); !restored) {
    return std::move(written).with_note("restoring the backup failed too: " +
                                        restored.error().display_text());
  }
  return written;
}

// The files of the home the change may write.
std::vector<std::filesystem::path> written_files(const CodexPaths& paths,
                                                 const ConfigChange& change) {
  std::vector<std::filesystem::path> files{paths.config_path, paths.models_path};
  for (const std::string& name : change.other_files) files.push_back(paths.codex_dir / name);
  return files;
}

// The file steps, holding the home's lock against other processes: backup,
// preparation, write, rollback when it fails, permissions and the fresh
// state.
// config.toml either side of the change (none: no file), for what it does to
// the session lists; counted after the lock is let go.
struct ConfigSides {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

Result<WriteResult> write_with_backup(const Context& ctx, const CodexPaths& paths,
                                      std::string message, const ConfigChange& change,
                                      ConfigSides& sides) {
  const system::FileLock lock = CXA_TRY(lock_codex_home(paths, ctx.settings.home_lock_wait));
  const std::vector<LinkedFile> linked =
      CXA_TRY(linked_write_targets(written_files(paths, change)));
  sides.before = read_current_file(paths.config_path).value_or(std::nullopt);
  BackupInfo backup = CXA_TRY(create_backup(paths, ctx.clock.now(), change.other_files));
  CXA_TRY(change.prepare());
  if (auto written = change.write(); !written) {
    return fail(roll_back(paths, backup, std::move(written).error()));
  }
  if (change.leaves_config()) CXA_TRY(system::tighten_user_permissions(paths.config_path));
  sides.after = read_current_file(paths.config_path).value_or(std::nullopt);
  CodexConfigState config = CXA_TRY(read_config_state(paths));
  return WriteResult{.ok = true,
                     .message = std::move(message) + linked_files_note(linked),
                     .backup = std::move(backup),
                     .config = std::move(config),
                     .notice = std::nullopt,
                     .verification = std::nullopt,
                     .session_switch = std::nullopt};
}

}  // namespace

Task<Result<WriteResult>> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                               std::string message, ConfigChange change,
                                               SessionCounter sessions) {
  const TurnQueue::Turn turn = co_await ctx.home_writes->wait_turn();
  ConfigSides sides;
  Result<WriteResult> result = co_await on_pool(ctx.pool, [&] {
    Result<WriteResult> written = write_with_backup(ctx, paths, std::move(message), change, sides);
    if (written) {
      written->session_switch = session_switch_of(sides.before, sides.after, sessions);
    }
    return written;
  });
  if (!result) co_return result;
  auto asking = ask_installed_codex(ctx, paths);
  std::optional<CodexJudgement> judgement = co_await std::move(asking);
  if (judgement) result->verification = std::move(judgement->verification);
  co_return result;
}

}  // namespace cxa::codexconfig
