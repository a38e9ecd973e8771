#pragma once

// The backups as the page describes them to the user: when each was taken,
// which provider and model its config.toml held, and which files it keeps.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace cxa::codexconfig {

struct BackupDescription {
  std::string name;
  std::string created_at;               // as read_codex_config gives it
  std::optional<std::string> taken_at;  // RFC 3339, local offset; none without a valid stamp
  std::optional<std::string> provider;  // top-level model_provider of its config.toml
  std::optional<std::string> model;     // top-level model of its config.toml
  std::vector<std::string> files;       // "config.toml", "models.json": those it holds
};

struct BackupDescriptions {
  std::vector<BackupDescription> backups;  // as read_codex_config lists them, newest first
};

void to_json(Json& out, const BackupDescription& value);
void to_json(Json& out, const BackupDescriptions& value);

// The local time a backup's stamp names: "YYYYMMDD-HHMMSS", with or without
// the "-NNN" of a later backup in the same second. None for any other text
// and for a time the local clock never shows (the 30th of February, the hour
// skipped when summer time starts).
std::optional<std::chrono::system_clock::time_point> backup_taken_at(std::string_view created_at);

}  // namespace cxa::codexconfig
