#include "proxy/env_file_io.hpp"

#include "codexconfig/file_io.hpp"

namespace cxa::proxy {

Result<std::string> read_env_file_text(const std::filesystem::path& path) {
  if (!codexconfig::metadata_readable(path)) return std::string();
  return codexconfig::read_utf8_file(path);
}

}  // namespace cxa::proxy
