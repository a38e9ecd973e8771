#pragma once

// Where the environment file lies and how it is read.

#include <filesystem>
#include <string>

#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::proxy {

struct EnvFilePlace {
  std::filesystem::path codex_dir;  // the Codex home, "<home>/.codex"
  std::filesystem::path env_path;   // "<codex_dir>/.env"
};

// The Codex home and its ".env" from the user's home directory; touches
// nothing on disk. No home: `home_dir_missing`.
Result<EnvFilePlace> resolve_env_file_place(const Context& ctx);

// The whole file as UTF-8 text, following symbolic links; empty when its
// metadata cannot be read (no such file). A file that cannot be read (a
// directory, say) or is not UTF-8 is a file error.
Result<std::string> read_env_file_text(const std::filesystem::path& path);

}  // namespace cxa::proxy
