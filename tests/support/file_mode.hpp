#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace cxa::codexconfig::testing {

// The permission bits of `path` (links followed); 0xFFFF when it is missing.
inline unsigned permission_bits(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0xFFFF;
  return info.st_mode & 07777;
}

}  // namespace cxa::codexconfig::testing
