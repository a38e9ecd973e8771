#include "codexconfig/backup_list.hpp"

#include <algorithm>

#include "core/display_text.hpp"

namespace cxa::codexconfig {

void to_json(Json& out, const BackupInfo& value) {
  out = Json::object();
  out["name"] = value.name;
  out["createdAt"] = value.created_at;
  out["configPath"] = value.config_path;
}

BackupInfo backup_info(const std::filesystem::path& backups_dir, std::string_view name) {
  std::string_view stamp = name;
  while (stamp.starts_with(kBackupPrefix)) stamp.remove_prefix(kBackupPrefix.size());
  return BackupInfo{
      .name = std::string(name),
      .created_at = std::string(stamp),
      .config_path = display_path(backups_dir / name),
  };
}

std::vector<BackupInfo> newest_backups(std::vector<BackupInfo> backups) {
  std::stable_sort(backups.begin(), backups.end(), [](const BackupInfo& a, const BackupInfo& b) {
    return a.created_at > b.created_at;  // std::string compares bytes as unsigned char
  });
  if (backups.size() > kListedBackups) backups.resize(kListedBackups);
  return backups;
}

Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& backups_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(backups_dir, ec);
  if (ec) return fail(AppError::file(ec, display_path(backups_dir)));
  std::vector<BackupInfo> found;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec) || entry_ec) continue;
    const std::string name = to_display_text(it->path().filename().native());
    if (!name.starts_with(kBackupPrefix)) continue;
    BackupInfo info = backup_info(backups_dir, name);
    info.config_path = display_path(it->path());
    found.push_back(std::move(info));
  }
  if (ec) return fail(AppError::file(ec, display_path(backups_dir)));
  return newest_backups(std::move(found));
}

}  // namespace cxa::codexconfig
