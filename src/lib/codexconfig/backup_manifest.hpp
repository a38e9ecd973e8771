#pragma once

// The manifest of a backup directory ("manifest.json"): which of the files
// existed when the backup was taken. Plain text logic, no I/O.

#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cxa::codexconfig {

struct BackupManifest {
  bool config_existed = true;
  std::string created_at;
  bool models_existed = true;
  // Other files of the Codex home the change writes (a mend's profile files),
  // by name, and whether each existed. Their copies are in the backup's
  // "other" folder.
  std::map<std::string, bool, std::less<>> other_files;
};

// Compact JSON, keys in alphabetical order, no line end; "other_files" only
// when there are such files, so an ordinary backup's manifest is exactly
// {"config_existed":…,"created_at":"…","models_existed":…}.
std::string manifest_text(const BackupManifest& manifest);

// The flags of a manifest; a flag that is missing or not a boolean counts as
// true. Other files whose names are not plain file names are left out. Text
// that is not JSON is a json_error.
Result<BackupManifest> parse_manifest(std::string_view text);

}  // namespace cxa::codexconfig
