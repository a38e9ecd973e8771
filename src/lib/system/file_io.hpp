#pragma once

// Small POSIX file helpers shared by the atomic writes and the backups.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cxa::system {

// Writes every byte, retrying short writes and interrupted calls.
Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& what);

// Flushes the descriptor's data to the storage device (F_FULLFSYNC where the
// system has it, fsync otherwise).
Result<void> full_sync(int fd, const std::filesystem::path& what);

// Copies the rest of `from_fd` into `to_fd`.
Result<void> copy_descriptor(int from_fd, const std::filesystem::path& from, int to_fd,
                             const std::filesystem::path& to);

// The whole file as bytes.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The whole file as UTF-8 text; bytes that are not UTF-8 are a file error.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Creates `to` (or truncates it) with the bytes and permission bits of
// `from`, synced to the device.
Result<void> copy_file_keeping_mode(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// An ordinary write: create or truncate, then write.
Result<void> write_plain_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `dir` and its missing parents; an existing directory is fine.
Result<void> make_directories(const std::filesystem::path& dir);

// Whether the metadata of `path` can be read (symbolic links followed).
bool metadata_readable(const std::filesystem::path& path);

}  // namespace cxa::system
