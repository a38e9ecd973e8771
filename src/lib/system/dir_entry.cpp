/*
 * Thin wrappers that each make one system call on a folder's names and turn a failure into a File
 * error from errno, with no retry and no cleanup.
 */
#include "system/dir_entry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/unique_fd.hpp"

namespace cxa::system {

Result<void> make_directory(const std::filesystem::path& dir, mode_t mode) {
  if (::mkdir(dir.c_str(), mode) != 0) return fail(errno_error(dir));
  return {};
}

Result<std::filesystem::path> make_temporary_directory(const std::filesystem::path& pattern) {
  // mkdtemp overwrites the trailing X's in place, so it works on a writable copy, which then holds
  // the real name.
  std::string name = pattern.native();
  if (::mkdtemp(name.data()) == nullptr) return fail(errno_error(name));
  return std::filesystem::path(std::move(name));
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(errno_error(path));
  return {};
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(errno_error(to));
  return {};
}

}  // namespace cxa::system
