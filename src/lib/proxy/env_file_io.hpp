#pragma once

// Reading the environment file of the Codex home.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace cxa::proxy {

// The whole file as UTF-8 text, following symbolic links; empty when its
// metadata cannot be read (no such file). A file that cannot be read (a
// directory, say) or is not UTF-8 is a file error.
Result<std::string> read_env_file_text(const std::filesystem::path& path);

}  // namespace cxa::proxy
