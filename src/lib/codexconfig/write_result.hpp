#pragma once

#include <optional>
#include <string>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/config_state.hpp"
#include "core/json.hpp"

namespace cxa::codexconfig {

// The answer of every command that changes the configuration.
struct WriteResult {
  bool ok = true;
  std::string message;
  std::optional<BackupInfo> backup;  // the backup taken before, or the one restored
  CodexConfigState config;           // re-read after the change
  // What the message alone does not say: a config.toml replaced whole.
  std::optional<std::string> notice{};
};

void to_json(Json& out, const WriteResult& value);

}  // namespace cxa::codexconfig
