#pragma once

// A configuration change worked out before anything is written: the new
// content of each file it touches, computed from the files as they are, the
// user's input and what was fetched. A write commits the plan; a preview
// shows it as a diff. Both start from the same plan, so what a preview shows
// is what the write puts on disk.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

struct PlannedFile {
  std::filesystem::path path;
  std::optional<std::string> after;  // none: the change removes the file
};

struct ConfigPlan {
  std::vector<PlannedFile> files;  // in the order they are written: config.toml first
  // The config.toml there now does not parse and is replaced whole.
  bool replaces_unparseable_config = false;
  // What the change does, in words, as the start of one sentence (the line,
  // the model, the masked key, the catalogue): the preview adds the sessions
  // and the backup.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::string summary = {};
};

// Creates the Codex home, then replaces each file in one step (atomic_write,
// mode 600; through a link to the user's own file, the file it leads to) or
// removes it, in the plan's order. Stops at the first failure;
// the files before it stay written.
Result<void> commit_plan(const CodexPaths& paths, const ConfigPlan& plan);

// The file's current bytes; none when its metadata cannot be read (it does
// not exist). A file that exists but cannot be read is a file_error.
Result<std::optional<std::string>> read_current_file(const std::filesystem::path& path);

}  // namespace cxa::codexconfig
