#pragma once

// The backups as the page describes them to the user: when each was taken,
// which provider and model its config.toml held, which files it keeps, and
// whether a restore would take it (restore's own checks), or why not.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/backup_time.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

struct BackupDescription {
  std::string name;
  std::string created_at;               // as read_codex_config gives it
  std::optional<std::string> taken_at;  // RFC 3339, local offset; none without a valid stamp
  std::optional<std::string> provider;  // top-level model_provider of its config.toml
  std::optional<std::string> model;     // top-level model of its config.toml
  std::vector<std::string> files;       // "config.toml", "models.json": those it holds
  bool restorable = true;
  std::optional<std::string> problem;  // why a restore would refuse it (the error's message)
};

struct BackupDescriptions {
  std::vector<BackupDescription> backups;  // as read_codex_config lists them, newest first
};

CXA_JSON_ANSWER_DECLARE(BackupDescription);
CXA_JSON_ANSWER_DECLARE(BackupDescriptions);

}  // namespace cxa::codexconfig
