#pragma once

// Shows a file of the Codex home in the system's file manager. Only three
// exact paths are accepted: config.toml, models.json and the Codex home.

#include <filesystem>
#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// Component by component: repeated separators, a trailing separator and "."
// components do not matter; ".." is compared as written and links are not
// followed.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `path` names one of the three openable paths.
bool is_openable_path(const CodexPaths& paths, const std::filesystem::path& path);

}  // namespace cxa::codexconfig
