#pragma once

// Where the files of the Codex home lie. Resolving touches nothing on disk.

#include <filesystem>

#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

struct CodexPaths {
  std::filesystem::path codex_dir;    // ~/.codex
  std::filesystem::path config_path;  // ~/.codex/config.toml
  std::filesystem::path models_path;  // ~/.codex/models.json
  std::filesystem::path env_path;     // ~/.codex/.env
  std::filesystem::path backups_dir;  // ~/.codex/backups

  // All paths from the user's home directory, or home_dir_missing.
  static Result<CodexPaths> resolve(const Context& ctx);
  static CodexPaths under(const std::filesystem::path& codex_dir);
};

// The home directory joined with ".codex", or home_dir_missing.
Result<std::filesystem::path> codex_dir(const Context& ctx);

}  // namespace cxa::codexconfig
