/*
 * Loads the environment file's text, checking metadata first so that a missing file is no error.
 */
#include "proxy/env_file_io.hpp"

#include "system/file_io.hpp"

namespace cxa::proxy {

Result<std::string> read_env_file_text(const std::filesystem::path& path) {
  if (!system::metadata_readable(path)) return std::string();
  return system::read_utf8_file(path);
}

}  // namespace cxa::proxy
