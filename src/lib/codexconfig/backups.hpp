#pragma once

// Backup directories of the Codex home: creating them before a change and
// restoring them. Nothing here ever deletes a backup.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/backup_manifest.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/config_plan.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// The directory name of a backup taken at `stamp`. Backups taken within the
// same second get "-002", "-003", ... after the stamp: byte order still puts
// the newest first, and the earlier backup stays untouched.
std::string backup_name(std::string_view stamp, int ordinal);
inline constexpr int kMaxBackupsPerSecond = 999;

// Copies config.toml and models.json (those that exist) into a new directory
// "backup-<local time %Y%m%d-%H%M%S>" with its manifest. `other_files` are
// the names of further files of the Codex home a change is about to write
// (plain file names): those that exist are copied into the backup's "other"
// folder, and the manifest records each and whether it existed.
Result<BackupInfo> create_backup(const CodexPaths& paths, std::chrono::system_clock::time_point now,
                                 const std::vector<std::string>& other_files = {});

// Whether the backup's folder is its own: inside the backups folder by real
// path (not a link to elsewhere), in a backups folder inside the Codex home.
bool backup_folder_inside(const CodexPaths& paths, const BackupInfo& backup);

// The restore of the backup named `backup.name`: config.toml, then
// models.json, then the other files its manifest names, each with the
// backup's bytes, or removed when the manifest says it did not exist.
// Refused before anything is read from a backup that is missing
// (backup_missing) or not the backups folder's own (backup_location_unsafe);
// backup_unreadable when its manifest is not JSON, backup_corrupt when a file
// it lists is missing. Every command that reads a backup applies these
// checks. Reads the backup; writes nothing.
Result<ConfigPlan> plan_restore(const CodexPaths& paths, const BackupInfo& backup);

// Commits that plan. When models.json cannot be written, config.toml stays
// restored.
Result<void> restore_backup_files(const CodexPaths& paths, const BackupInfo& backup);

}  // namespace cxa::codexconfig
