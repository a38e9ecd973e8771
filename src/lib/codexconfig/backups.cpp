#include "codexconfig/backups.hpp"

#include <array>
#include <cerrno>
#include <cstdio>

#include "codexconfig/commands.hpp"
#include "codexconfig/config_preview.hpp"
#include "codexconfig/config_state.hpp"
#include "codexconfig/guarded_write.hpp"
#include "core/display_text.hpp"
#include "core/local_time.hpp"
#include "system/atomic_file.hpp"
#include "system/dir_entry.hpp"
#include "system/file_io.hpp"
#include "system/file_status.hpp"
#include "system/path_inside.hpp"
#include "system/unique_fd.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifestFile = "manifest.json";
constexpr std::string_view kConfigFile = "config.toml";
constexpr std::string_view kModelsFile = "models.json";
constexpr std::string_view kOtherDir = "other";

bool is_existing_directory(const fs::path& path) {
  return system::file_kind(path) == system::FileKind::directory;
}

// Makes the new backup directory, taking the next free name in its second.
Result<std::string> make_backup_directory(const fs::path& backups_dir, std::string_view stamp) {
  for (int ordinal = 1; ordinal <= kMaxBackupsPerSecond; ++ordinal) {
    std::string name = backup_name(stamp, ordinal);
    const fs::path dir = backups_dir / name;
    // Private: the copies hold the configuration's keys.
    auto made = system::make_directory(dir, 0700);
    if (made) return name;
    if (system::error_number(made.error()) != EEXIST) return fail(std::move(made).error());
  }
  return fail(AppError::file_from_errno(EEXIST, display_path(backups_dir / backup_name(stamp, 1))));
}

// The backups live inside the Codex home wherever links lead (the home itself
// may be a link, into a dotfiles folder say). A backups folder, a backup or a
// backed-up file that is a link to elsewhere would write the copies, keys
// included, outside the home, or restore outside content into it.
AppError backup_outside_home() {
  return AppError::user("backup_location_unsafe", "备份位置不在 Codex 配置目录中，已停止操作。");
}

bool backups_inside_home(const CodexPaths& paths) {
  return system::resolved_within(paths.codex_dir, paths.backups_dir, system::Inside::strictly);
}

// A file of the backup that exists must be the backup's own, not a link out.
bool own_file_of(const fs::path& dir, const fs::path& file) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(file, error))) return true;
  return system::resolved_within(dir, file, system::Inside::strictly);
}

// A copy private to its owner, whatever the source's mode: a backup of a
// world-readable config.toml must not keep its key readable for ever.
Result<void> copy_privately(const fs::path& source, const fs::path& target) {
  CXA_TRY(system::copy_file_keeping_mode(source, target));
  return system::tighten_user_permissions(target);
}

// Copies the files that exist, then writes the manifest that names them.
Result<void> fill_backup(const CodexPaths& paths, const fs::path& dir, const std::string& stamp,
                         const std::vector<std::string>& other_files) {
  if (system::metadata_readable(paths.config_path)) {
    CXA_TRY(copy_privately(paths.config_path, dir / kConfigFile));
  }
  if (system::metadata_readable(paths.models_path)) {
    CXA_TRY(copy_privately(paths.models_path, dir / kModelsFile));
  }
  BackupManifest manifest{
      .config_existed = system::metadata_readable(paths.config_path),
      .created_at = stamp,
      .models_existed = system::metadata_readable(paths.models_path),
      .other_files = {},
  };
  if (!other_files.empty()) {
    CXA_TRY(system::make_directories(dir / kOtherDir));
    for (const std::string& name : other_files) {
      const fs::path source = paths.codex_dir / name;
      const bool existed = system::metadata_readable(source);
      if (existed) CXA_TRY(copy_privately(source, dir / kOtherDir / name));
      manifest.other_files[name] = existed;
    }
  }
  return system::write_plain_file(dir / kManifestFile, manifest_text(manifest));
}

// A backup is its copies and its manifest, or nothing: a half-made one would
// be listed and then fail to restore. The caller reports the first error;
// what cannot be removed here stays, as it would have without the clean-up.
void remove_partial_backup(const fs::path& dir, const std::vector<std::string>& other_files) {
  std::error_code ignored;
  for (const std::string& name : other_files) fs::remove(dir / kOtherDir / name, ignored);
  fs::remove(dir / kOtherDir, ignored);
  for (const std::string_view file : {kConfigFile, kModelsFile, kManifestFile}) {
    fs::remove(dir / file, ignored);
  }
  fs::remove(dir, ignored);
}

}  // namespace

std::string backup_name(std::string_view stamp, int ordinal) {
  std::string name = std::string(kBackupPrefix) + std::string(stamp);
  if (ordinal > 1) {
    std::array<char, 16> suffix{};
    std::snprintf(suffix.data(), suffix.size(), "-%03d", ordinal);
    name += suffix.data();
  }
  return name;
}

Result<BackupInfo> create_backup(const CodexPaths& paths, std::chrono::system_clock::time_point now,
                                 const std::vector<std::string>& other_files) {
  for (const std::string& name : other_files) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      return fail(backup_outside_home());
    }
  }
  CXA_TRY(system::make_directories(paths.backups_dir));
  if (!backups_inside_home(paths)) return fail(backup_outside_home());
  const std::string stamp = format_local_time(now, "%Y%m%d-%H%M%S");
  const std::string name = CXA_TRY(make_backup_directory(paths.backups_dir, stamp));
  const fs::path dir = paths.backups_dir / name;
  BackupInfo info = backup_info(paths.backups_dir, name);
  if (auto filled = fill_backup(paths, dir, info.created_at, other_files); !filled) {
    remove_partial_backup(dir, other_files);
    return fail(std::move(filled).error());
  }
  return info;
}

namespace {

// A file's content after the restore: the backup's copy, or none when it did
// not exist when the backup was taken.
Result<std::optional<std::string>> restored_content(const fs::path& source, bool existed) {
  if (!existed) return std::optional<std::string>();
  if (!system::metadata_readable(source)) {
    return fail(
        AppError::user("backup_corrupt", "备份缺少必要文件，已停止恢复。", display_path(source)));
  }
  // The backup's own files are never links: one planted there is not followed.
  return std::optional<std::string>(
      CXA_TRY(system::read_file_bytes(source, system::LastLink::refuse)));
}

}  // namespace

bool backup_folder_inside(const CodexPaths& paths, const BackupInfo& backup) {
  return backups_inside_home(paths) &&
         system::resolved_within(paths.backups_dir, paths.backups_dir / backup.name,
                                 system::Inside::or_is_same);
}

Result<ConfigPlan> plan_restore(const CodexPaths& paths, const BackupInfo& backup) {
  const fs::path dir = paths.backups_dir / backup.name;
  if (!is_existing_directory(dir)) {
    return fail(AppError::user("backup_missing", "没有找到这个备份。"));
  }
  // A backup folder that is a link to elsewhere holds outside content.
  if (!backup_folder_inside(paths, backup) || !own_file_of(dir, dir / kManifestFile) ||
      !own_file_of(dir, dir / kConfigFile) || !own_file_of(dir, dir / kModelsFile)) {
    return fail(backup_outside_home());
  }
  BackupManifest manifest;
  if (system::metadata_readable(dir / kManifestFile)) {
    const std::string text =
        CXA_TRY(system::read_file_bytes(dir / kManifestFile, system::LastLink::refuse));
    auto parsed = parse_manifest(text);
    // The backup's own file, not a server's reply: its own error.
    if (!parsed) {
      return fail(AppError::user("backup_unreadable", "这个备份的清单文件已损坏，无法恢复。",
                                 display_path(dir / kManifestFile)));
    }
    manifest = std::move(*parsed);
  }
  // Each step's value is taken before the entry is built: leaving a
  // half-built initialiser through CXA_TRY would skip its members' clean-up.
  auto config = CXA_TRY(restored_content(dir / kConfigFile, manifest.config_existed));
  auto models = CXA_TRY(restored_content(dir / kModelsFile, manifest.models_existed));
  ConfigPlan plan;
  plan.summary = "将恢复备份 " + backup.name;
  plan.files.push_back({.path = paths.config_path, .after = std::move(config)});
  plan.files.push_back({.path = paths.models_path, .after = std::move(models)});
  for (const auto& [name, existed] : manifest.other_files) {
    // Only the profile files a mend moves out of config.toml are ever backed
    // up beside it: a manifest naming another file of the home (config.toml
    // again, .env, auth.json) is not followed.
    if (!std::string_view(name).ends_with(".config.toml")) continue;
    const fs::path copy = dir / kOtherDir / name;
    if (!own_file_of(dir, copy)) return fail(backup_outside_home());
    auto content = CXA_TRY(restored_content(copy, existed));
    plan.files.push_back({.path = paths.codex_dir / name, .after = std::move(content)});
  }
  return plan;
}

Result<void> restore_backup_files(const CodexPaths& paths, const BackupInfo& backup) {
  return commit_plan(paths, CXA_TRY(plan_restore(paths, backup)));
}

namespace {

// The backup a restore names; the name may not lead out of the backups.
Result<BackupInfo> named_backup(const CodexPaths& paths, std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return fail(AppError::user("invalid_backup_name", "备份名称不安全，已阻止恢复。"));
  }
  return backup_info(paths.backups_dir, name);
}

}  // namespace

Task<Result<WriteResult>> restore_backup(Context& ctx, SessionIndex& sessions, std::string name) {
  Result<CodexPaths> paths = CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  Result<BackupInfo> chosen = named_backup(*paths, name);
  if (!chosen) co_return fail(std::move(chosen).error());
  // A backup that is missing or incomplete is refused before anything is
  // written, a backup of the current files included.
  Result<ConfigPlan> usable =
      co_await on_pool(ctx.pool, [&] { return plan_restore(*paths, *chosen); });
  if (!usable) co_return fail(std::move(usable).error());
  // Like every other change, the restore first backs up the files it
  // replaces (the profile files a backup holds among them): the answer's
  // backup is that one, so the restore can be undone.
  std::vector<std::string> other_files;
  for (const PlannedFile& file : usable->files) {
    if (file.path != paths->config_path && file.path != paths->models_path) {
      other_files.push_back(file.path.filename().string());
    }
  }
  ConfigPlan plan;
  ConfigChange change{
      .prepare = [&]() -> Result<void> {
        plan = CXA_TRY(plan_restore(*paths, *chosen));
        return {};
      },
      .write = [&] { return commit_plan(*paths, plan); },
      .leaves_config = [&] { return plan.files.empty() || plan.files.front().after.has_value(); },
      .other_files = other_files,
  };
  auto writing = guarded_config_write(ctx, *paths, "已恢复所选备份。", std::move(change),
                                      session_counter(ctx, sessions));
  co_return co_await std::move(writing);
}

Result<ConfigPreview> preview_restore_backup(Context& ctx, SessionIndex& sessions,
                                             const std::string& name) {
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  const BackupInfo info = CXA_TRY(named_backup(paths, name));
  const ConfigPlan plan = CXA_TRY(plan_restore(paths, info));
  return preview_plan(paths, plan, std::nullopt, session_counter(ctx, sessions));
}

}  // namespace cxa::codexconfig
