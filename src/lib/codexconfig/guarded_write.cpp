#include "codexconfig/guarded_write.hpp"

#include "codexconfig/backups.hpp"
#include "codexconfig/config_state.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {

Result<WriteResult> guarded_config_write(const Context& ctx, const CodexPaths& paths,
                                         std::string message, const ConfigChange& change) {
  BackupInfo backup = CXA_TRY(create_backup(paths, ctx.clock.now()));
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
  CXA_TRY(system::tighten_user_permissions(paths.config_path));
  CodexConfigState config = CXA_TRY(read_config_state(paths));
  return WriteResult{.ok = true,
                     .message = std::move(message),
                     .backup = std::move(backup),
                     .config = std::move(config)};
}

}  // namespace cxa::codexconfig
