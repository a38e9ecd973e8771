#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cxa::install {

// The extension of `file` lower-cased in ASCII; empty when there is none or
// the name is not valid UTF-8.
std::string installer_extension(const std::filesystem::path& file);

// dmg, pkg, exe or msix.
bool is_allowed_installer_type(std::string_view lower_extension);

// Resolves `path` (following symbolic links) and checks that it is a regular
// file inside the resolved installers directory with an allowed type. Fails
// with a File error when either cannot be resolved, installer_path_not_allowed
// or installer_type_not_allowed (detail: the extension).
Result<std::filesystem::path> resolve_installer_path(const std::filesystem::path& installers_dir,
                                                     std::string_view path);

}  // namespace cxa::install
