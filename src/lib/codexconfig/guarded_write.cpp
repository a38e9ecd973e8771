#include "codexconfig/guarded_write.hpp"

#include "codexconfig/backups.hpp"
#include "codexconfig/codex_probe.hpp"
#include "codexconfig/config_state.hpp"
#include "core/turn_queue.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {
namespace {

// The file steps: backup, preparation, write, rollback when it fails,
// permissions and the fresh state.
Result<WriteResult> write_with_backup(const Context& ctx, const CodexPaths& paths,
                                      std::string message, const ConfigChange& change) {
  BackupInfo backup = CXA_TRY(create_backup(paths, ctx.clock.now(), change.other_files));
  CXA_TRY(change.prepare());
  if (auto written = change.write(); !written) {
    // The write's error is the one to report; a failed restore leaves
    // whatever it managed to put back and is told in the detail.
    if (auto restored = restore_backup_files(paths, backup); !restored) {
      return fail(std::move(written).error().with_note("restoring the backup failed too: " +
                                                       restored.error().display_text()));
    }
    return fail(std::move(written).error());
  }
  if (change.leaves_config()) CXA_TRY(system::tighten_user_permissions(paths.config_path));
  CodexConfigState config = CXA_TRY(read_config_state(paths));
  return WriteResult{.ok = true,
                     .message = std::move(message),
                     .backup = std::move(backup),
                     .config = std::move(config),
                     .notice = std::nullopt,
                     .verification = std::nullopt};
}

}  // namespace

Task<Result<WriteResult>> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                               std::string message, ConfigChange change) {
  const TurnQueue::Turn turn = co_await ctx.home_writes->wait_turn();
  Result<WriteResult> result = co_await on_pool(
      ctx.pool, [&] { return write_with_backup(ctx, paths, std::move(message), change); });
  if (!result) co_return result;
  auto asking = ask_installed_codex(ctx, paths);
  std::optional<CodexJudgement> judgement = co_await std::move(asking);
  if (judgement) result->verification = std::move(judgement->verification);
  co_return result;
}

}  // namespace cxa::codexconfig
