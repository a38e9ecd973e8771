#pragma once

// The backups under the backups directory, newest first by the time each
// records.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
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

CXA_JSON_ANSWER_DECLARE(BackupInfo);

// The record for the directory `name` under `backups_dir`.
BackupInfo backup_info(const std::filesystem::path& backups_dir, std::string_view name);

// A backup as listed, with the stamp it records: its manifest's
// "created_at" when that names a time, else the stamp of its name.
struct ListedBackup {
  BackupInfo info;
  std::string recorded_at;
};

// Newest first by the recorded stamp (backup_stamp_order); stamps that name
// no time ("backup-hello", hour 25) after every other, greatest bytes of
// their created_at first; ties in their given order. At most
// `kListedBackups` kept.
std::vector<BackupInfo> newest_backups(std::vector<ListedBackup> backups);
// The same with each backup's own name as its record.
std::vector<BackupInfo> newest_backups(std::vector<BackupInfo> backups);

// The stamp the backup `name` records (see ListedBackup). Its manifest is
// read only when the backup is a folder of its own inside `backups_dir` and
// the manifest is its own file, not a link.
std::string recorded_stamp(const std::filesystem::path& backups_dir, const BackupInfo& backup);

// The directories named "backup-..." in `backups_dir`, newest first, at most
// eight. Fails (file_error) only when the directory cannot be listed.
Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& backups_dir);

}  // namespace cxa::codexconfig
