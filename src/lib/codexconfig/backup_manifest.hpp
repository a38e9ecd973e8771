#pragma once

// The manifest of a backup directory ("manifest.json"): which of the two
// files existed when the backup was taken. Plain text logic, no I/O.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cxa::codexconfig {

struct BackupManifest {
  bool config_existed = true;
  std::string created_at;
  bool models_existed = true;
};

// Compact JSON, keys in alphabetical order, no line end.
std::string manifest_text(const BackupManifest& manifest);

// The two flags of a manifest; a flag that is missing or not a boolean counts
// as true. Text that is not JSON is a json_error.
Result<BackupManifest> parse_manifest(std::string_view text);

}  // namespace cxa::codexconfig
