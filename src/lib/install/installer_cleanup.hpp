#pragma once

#include <filesystem>
#include <string>

namespace cxa::install {

// Deletes an installer and its leftover "<name>.download" beside it, and
// reports what happened in one or two sentences for the log. Never fails.
std::string cleanup_installer_file(const std::filesystem::path& path);

}  // namespace cxa::install
