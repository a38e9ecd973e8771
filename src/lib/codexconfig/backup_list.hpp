#pragma once

// The restorable backups under the backups directory, newest first.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

inline constexpr std::string_view kBackupPrefix = "backup-";
inline constexpr std::size_t kListedBackups = 8;

struct BackupInfo {
  std::string name;         // the directory name, "backup-" + time stamp
  std::string created_at;   // the name without its leading "backup-" (repeats removed too)
  std::string config_path;  // the backup directory, as display text

  bool operator==(const BackupInfo&) const = default;
};

void to_json(Json& out, const BackupInfo& value);

// The record for the directory `name` under `backups_dir`.
BackupInfo backup_info(const std::filesystem::path& backups_dir, std::string_view name);

// Sorted by created_at, greatest bytes first, ties in their given order; at
// most `kListedBackups` kept.
std::vector<BackupInfo> newest_backups(std::vector<BackupInfo> backups);

// The directories named "backup-..." in `backups_dir`, newest first, at most
// eight. Fails (file_error) only when the directory cannot be listed.
Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& backups_dir);

}  // namespace cxa::codexconfig
