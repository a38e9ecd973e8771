/*
 * Lists a backups folder newest first. list_backups walks the folder and pairs each entry that
 * backup_info describes with the stamp from recorded_stamp; newest_backups then sorts the pairs by
 * that stamp and cuts the list at kListedBackups. A manifest that cannot be read or parsed does
 * not fail the listing, since the stamp in the folder's name takes its place.
 */
#include "codexconfig/backup_list.hpp"

#include <algorithm>

#include "codexconfig/backup_manifest.hpp"
#include "codexconfig/backup_time.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "system/file_io.hpp"
#include "system/path_inside.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(BackupInfo, name, created_at, config_path)

BackupInfo backup_info(const std::filesystem::path& backups_dir, std::string_view name) {
  // The loop strips repeats: "backup-backup-20240102-030405" gives created_at "20240102-030405",
  // while name keeps the full text.
  std::string_view stamp = name;
  while (stamp.starts_with(kBackupPrefix)) stamp.remove_prefix(kBackupPrefix.size());
  return BackupInfo{
      .name = std::string(name),
      .created_at = std::string(stamp),
      .config_path = display_path(backups_dir / name),
  };
}

std::vector<BackupInfo> newest_backups(std::vector<ListedBackup> backups) {
  std::vector<BackupStampOrder> orders;
  orders.reserve(backups.size());
  for (const ListedBackup& backup : backups) {
    orders.push_back(backup_stamp_order(backup.recorded_at));
  }
  // Positions are sorted, not the backups, so orders and backups keep matching indices while the
  // comparator reads both; the infos are moved out only afterwards.
  std::vector<std::size_t> order(backups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (taken_after(orders[a], orders[b])) return true;
    if (taken_after(orders[b], orders[a])) return false;
    if (!orders[a].taken_at && !orders[b].taken_at) {
      // Neither names a time: greatest bytes first (std::string compares
      // them as unsigned char), so the listing does not depend on the
      // folder's order.
      const int by_name = backups[a].info.created_at.compare(backups[b].info.created_at);
      if (by_name != 0) return by_name > 0;
    }
    // std::sort is not stable; comparing positions keeps ties in their given order.
    return a < b;
  });
  std::vector<BackupInfo> sorted;
  for (std::size_t i = 0; i < order.size() && i < kListedBackups; ++i) {
    sorted.push_back(std::move(backups[order[i]].info));
  }
  return sorted;
}

std::vector<BackupInfo> newest_backups(std::vector<BackupInfo> backups) {
  std::vector<ListedBackup> listed;
  listed.reserve(backups.size());
  for (BackupInfo& info : backups) {
    // Copied first, because info is moved from on the next line.
    std::string stamp = info.created_at;
    listed.push_back({.info = std::move(info), .recorded_at = std::move(stamp)});
  }
  return newest_backups(std::move(listed));
}

std::string recorded_stamp(const std::filesystem::path& backups_dir, const BackupInfo& backup) {
  const std::filesystem::path folder = backups_dir / backup.name;
  const std::filesystem::path manifest = folder / "manifest.json";
  std::error_code error;
  if (!system::resolved_within(backups_dir, folder, system::Inside::strictly) ||
      !std::filesystem::is_regular_file(std::filesystem::symlink_status(manifest, error))) {
    return backup.created_at;
  }
  const auto text = system::read_file_bytes(manifest, system::LastLink::refuse);
  if (!text) return backup.created_at;
  const auto parsed = parse_manifest(*text);
  // A recorded stamp that names no time, such as one with hour 25, would sort this backup behind
  // every dated one, so the name's stamp is used.
  if (!parsed || !backup_taken_at(parsed->created_at)) return backup.created_at;
  return parsed->created_at;
}

Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& backups_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(backups_dir, ec);
  if (ec) return fail(AppError::file(ec, display_path(backups_dir)));
  std::vector<ListedBackup> found;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // Separate from ec, so an entry whose type cannot be read is skipped and does not fail the
    // whole listing.
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec) || entry_ec) continue;
    const std::string name = to_display_text(it->path().filename().native());
    if (!name.starts_with(kBackupPrefix)) continue;
    BackupInfo info = backup_info(backups_dir, name);
    info.config_path = display_path(it->path());
    std::string recorded = recorded_stamp(backups_dir, info);
    found.push_back({.info = std::move(info), .recorded_at = std::move(recorded)});
  }
  // A failed increment sets ec and turns the iterator into the end one; without this test a
  // listing cut short would pass as complete.
  if (ec) return fail(AppError::file(ec, display_path(backups_dir)));
  return newest_backups(std::move(found));
}

}  // namespace cxa::codexconfig
