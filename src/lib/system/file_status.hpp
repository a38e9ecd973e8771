#pragma once

// The status calls: stat(2), lstat(2) and fstat(2), each once, with the
// errno of a failure kept in the File error that names the path.

#include <sys/stat.h>

#include <filesystem>

#include "core/result.hpp"

namespace cxa::system {

// What a path names, as far as the backend tells kinds apart.
enum class FileKind { regular, directory, symlink, other };

// stat(2): the status of what `path` names, symbolic links followed.
Result<struct stat> file_status(const std::filesystem::path& path);

// lstat(2): the status of `path` itself; a link is not followed.
Result<struct stat> link_status(const std::filesystem::path& path);

// fstat(2) on `fd`; a failure names `what`, the file it was opened as.
Result<struct stat> descriptor_status(int fd, const std::filesystem::path& what);

// The kind of a status's file.
FileKind kind_of(const struct stat& status);

// The kind of what `path` names, links followed: a missing path is a File
// error (ENOENT), as is a path through something that is not a folder
// (ENOTDIR); a dangling link is missing.
Result<FileKind> file_kind(const std::filesystem::path& path);

}  // namespace cxa::system
