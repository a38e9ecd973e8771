#include "codexconfig/guarded_write.hpp"

#include "codexconfig/backups.hpp"
#include "codexconfig/config_state.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {
namespace {

// The steps after the preparation: the write, the rollback when it fails,
// the permissions and the fresh state.
Result<WriteResult> write_after_backup(const CodexPaths& paths, std::string message,
                                       BackupInfo backup,
                                       const std::function<Result<void>()>& write) {
  if (auto written = write(); !written) {
    // The write's error is the one to report; a failed restore leaves
    // whatever it managed to put back and is told in the detail.
    if (auto restored = restore_backup_files(paths, backup); !restored) {
      return fail(std::move(written).error().with_note("restoring the backup failed too: " +
                                                       restored.error().display_text()));
    }
    return fail(std::move(written).error());
  }
  CXA_TRY(system::tighten_user_permissions(paths.config_path));
  CodexConfigState config = CXA_TRY(read_config_state(paths));
  return WriteResult{.ok = true,
                     .message = std::move(message),
                     .backup = std::move(backup),
                     .config = std::move(config)};
}

}  // namespace

Result<WriteResult> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                         std::string message, const ConfigChange& change) {
  BackupInfo backup = CXA_TRY(create_backup(paths, ctx.clock.now(), change.other_files));
  CXA_TRY(change.prepare());
  return write_after_backup(paths, std::move(message), std::move(backup), change.write);
}

Task<Result<WriteResult>> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                               std::string message, AwaitedConfigChange change) {
  Result<BackupInfo> backup =
      co_await on_pool(ctx.pool, [&] { return create_backup(paths, ctx.clock.now()); });
  if (!backup) co_return fail(std::move(backup).error());
  if (Result<void> prepared = co_await change.prepare(); !prepared) {
    co_return fail(std::move(prepared).error());
  }
  co_return co_await on_pool(ctx.pool, [&] {
    return write_after_backup(paths, std::move(message), std::move(*backup), change.write);
  });
}

}  // namespace cxa::codexconfig
