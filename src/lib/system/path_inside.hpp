#pragma once

// "Does this path lie inside that folder", one rule for every caller: whole
// path components are compared ("/a/installers-old/x" is not inside
// "/a/installers"), on paths resolved first so that neither "..", "." nor a
// symbolic link can lead out of the folder.

#include <filesystem>

#include "core/result.hpp"

namespace cxa::system {

enum class Inside {
  strictly,    // the folder itself is not inside
  or_is_same,  // the folder itself counts as inside
};

// The comparison alone, on the paths as given: callers pass resolved paths.
bool lies_within(const std::filesystem::path& dir, const std::filesystem::path& path,
                 Inside how = Inside::strictly);

// The absolute path with symbolic links, "." and ".." resolved; a File error
// (naming the path as given) when it does not exist.
Result<std::filesystem::path> resolve_existing(const std::filesystem::path& path);

// Whether `path` lies within `dir` once both are resolved; false when either
// cannot be resolved.
bool resolved_within(const std::filesystem::path& dir, const std::filesystem::path& path,
                     Inside how);

}  // namespace cxa::system
