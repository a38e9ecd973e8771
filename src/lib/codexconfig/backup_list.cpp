#include "codexconfig/backup_list.hpp"

#include <algorithm>

#include "core/display_text.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(BackupInfo, name, created_at, config_path)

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
  // Greatest first by bytes (std::string compares them as unsigned char);
  // equal stamps keep the listing's order.
  std::vector<std::size_t> order(backups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int by_stamp = backups[a].created_at.compare(backups[b].created_at);
    return by_stamp != 0 ? by_stamp > 0 : a < b;
  });
  std::vector<BackupInfo> sorted;
  for (std::size_t i = 0; i < order.size() && i < kListedBackups; ++i) {
    sorted.push_back(std::move(backups[order[i]]));
  }
  return sorted;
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
