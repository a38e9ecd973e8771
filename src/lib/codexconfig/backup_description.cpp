#include "codexconfig/backup_description.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/toml_document.hpp"
#include "core/json_answer.hpp"
#include "core/local_time.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfigFile = "config.toml";
constexpr std::string_view kModelsFile = "models.json";

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = (value * 10) + (c - '0');
  return value;
}

// A file the backup holds itself: a regular file, not a link to elsewhere.
bool holds_file(const fs::path& dir, std::string_view name) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(dir / name, error));
}

BackupDescription describe(const fs::path& backups_dir, const BackupInfo& backup) {
  BackupDescription description{.name = backup.name,
                                .created_at = backup.created_at,
                                .taken_at = std::nullopt,
                                .provider = std::nullopt,
                                .model = std::nullopt,
                                .files = {}};
  if (const auto taken = backup_taken_at(backup.created_at)) {
    description.taken_at = rfc3339_local(*taken);
  }
  const fs::path dir = backups_dir / backup.name;
  for (const std::string_view file : {kConfigFile, kModelsFile}) {
    if (holds_file(dir, file)) description.files.emplace_back(file);
  }
  // A copy that cannot be read or parsed names no provider; it is still listed.
  if (holds_file(dir, kConfigFile)) {
    if (const auto text = system::read_utf8_file(dir / kConfigFile)) {
      if (const auto doc = parse_toml(*text)) {
        description.provider = top_level_string(*doc, "model_provider");
        description.model = top_level_string(*doc, "model");
      }
    }
  }
  return description;
}

}  // namespace

CXA_JSON_ANSWER(BackupDescription, name, created_at, taken_at, provider, model, files)
CXA_JSON_ANSWER(BackupDescriptions, backups)

std::optional<std::chrono::system_clock::time_point> backup_taken_at(std::string_view created_at) {
  // "YYYYMMDD-HHMMSS" and an optional "-NNN".
  if (created_at.size() > 15) {
    if (created_at[15] != '-' || !all_digits(created_at.substr(16))) return std::nullopt;
    created_at = created_at.substr(0, 15);
  }
  if (created_at.size() != 15 || created_at[8] != '-' || !all_digits(created_at.substr(0, 8)) ||
      !all_digits(created_at.substr(9))) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = number(created_at.substr(0, 4)) - 1900;
  fields.tm_mon = number(created_at.substr(4, 2)) - 1;
  fields.tm_mday = number(created_at.substr(6, 2));
  fields.tm_hour = number(created_at.substr(9, 2));
  fields.tm_min = number(created_at.substr(11, 2));
  fields.tm_sec = number(created_at.substr(13, 2));
  fields.tm_isdst = -1;  // whichever the local rules say for that day
  std::tm normalised = fields;
  const std::time_t when = std::mktime(&normalised);
  // mktime moves fields that are out of range; a stamp that moved was no
  // time of the local clock.
  if (when == -1 || normalised.tm_year != fields.tm_year || normalised.tm_mon != fields.tm_mon ||
      normalised.tm_mday != fields.tm_mday || normalised.tm_hour != fields.tm_hour ||
      normalised.tm_min != fields.tm_min || normalised.tm_sec != fields.tm_sec) {
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(when);
}

Result<BackupDescriptions> describe_backups(Context& ctx) {
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  BackupDescriptions descriptions;
  if (!system::metadata_readable(paths.backups_dir)) return descriptions;
  for (const BackupInfo& backup : CXA_TRY(list_backups(paths.backups_dir))) {
    descriptions.backups.push_back(describe(paths.backups_dir, backup));
  }
  return descriptions;
}

}  // namespace cxa::codexconfig
