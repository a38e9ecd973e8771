#pragma once

// File steps shared by the login items of both launch-environment forms.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace cxa::platform {

// Deletes `file` when its metadata can be read (symbolic links followed);
// a failing delete is a file error.
Result<void> remove_login_item(const std::filesystem::path& file);

// Creates the folder of `file` with its missing parents, then replaces
// `file` with `text` atomically.
Result<void> write_login_item(const std::filesystem::path& file, std::string_view text);

}  // namespace cxa::platform
