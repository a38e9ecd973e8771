#include "codexconfig/backup_description.hpp"

#include <filesystem>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/backups.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/json_answer.hpp"
#include "core/local_time.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfigFile = "config.toml";
constexpr std::string_view kModelsFile = "models.json";

// A file the backup holds itself: a regular file, not a link to elsewhere.
bool holds_file(const fs::path& dir, std::string_view name) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(dir / name, error));
}

BackupDescription describe(const CodexPaths& paths, const BackupInfo& backup) {
  BackupDescription description{.name = backup.name,
                                .created_at = backup.created_at,
                                .taken_at = std::nullopt,
                                .provider = std::nullopt,
                                .model = std::nullopt,
                                .files = {},
                                .restorable = true,
                                .problem = std::nullopt};
  if (const auto taken = backup_taken_at(backup.created_at)) {
    description.taken_at = rfc3339_local(*taken);
  }
  const auto plan = plan_restore(paths, backup);
  if (!plan) {
    description.restorable = false;
    description.problem = plan.error().to_ui().message;
  }
  // A backup folder that leads elsewhere is described by its name alone.
  if (!backup_folder_inside(paths, backup)) return description;
  const fs::path dir = paths.backups_dir / backup.name;
  for (const std::string_view file : {kConfigFile, kModelsFile}) {
    if (holds_file(dir, file)) description.files.emplace_back(file);
  }
  // The other files its manifest lists and it holds (profile files a mend
  // moved out of config.toml), as the restore would put them back.
  if (plan) {
    for (const PlannedFile& file : plan->files) {
      const std::string name = file.path.filename().string();
      if (name != kConfigFile && name != kModelsFile && file.after)
        description.files.push_back(name);
    }
  }
  // A copy that cannot be read or parsed names no provider; it is still listed.
  if (holds_file(dir, kConfigFile)) {
    if (const auto text = system::read_utf8_file(dir / kConfigFile)) {
      if (const auto doc = tomledit::parse_toml(*text)) {
        description.provider = tomledit::top_level_string(*doc, "model_provider");
        description.model = tomledit::top_level_string(*doc, "model");
      }
    }
  }
  return description;
}

}  // namespace

CXA_JSON_ANSWER(BackupDescription, name, created_at, taken_at, provider, model, files, restorable,
                problem)
CXA_JSON_ANSWER(BackupDescriptions, backups)

Result<BackupDescriptions> describe_backups(Context& ctx) {
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  BackupDescriptions descriptions;
  if (!system::metadata_readable(paths.backups_dir)) return descriptions;
  for (const BackupInfo& backup : CXA_TRY(list_backups(paths.backups_dir))) {
    descriptions.backups.push_back(describe(paths, backup));
  }
  return descriptions;
}

}  // namespace cxa::codexconfig
