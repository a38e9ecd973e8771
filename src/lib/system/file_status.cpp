/*
 * Fetches a file's status by path, by link or by descriptor and sorts it into a FileKind, with
 * errno turned into an error right after the failed call.
 */
#include "system/file_status.hpp"

#include "system/unique_fd.hpp"

namespace cxa::system {

Result<struct stat> file_status(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return fail(errno_error(path));
  return status;
}

Result<struct stat> link_status(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return fail(errno_error(path));
  return status;
}

Result<struct stat> descriptor_status(int fd, const std::filesystem::path& what) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(errno_error(what));
  return status;
}

// A status from file_status never gives symlink, because stat has followed the link; pass one from
// link_status to detect links. Pipes, sockets and devices are `other`.
FileKind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return FileKind::regular;
  if (S_ISDIR(status.st_mode)) return FileKind::directory;
  if (S_ISLNK(status.st_mode)) return FileKind::symlink;
  return FileKind::other;
}

Result<FileKind> file_kind(const std::filesystem::path& path) {
  return kind_of(CXA_TRY(file_status(path)));
}

}  // namespace cxa::system
