#pragma once

// Small POSIX file helpers shared by the atomic writes and the backups.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {

// Whether opening a path follows a symbolic link in its last component.
enum class LastLink { follow, refuse };

// The most bytes a configuration file (config.toml, models.json, .env, a
// backup's copy or manifest) may hold: a larger one is config_too_large.
inline constexpr std::uint64_t kMaxConfigFileBytes = std::uint64_t{8} << 20;

// Opens `path` for reading without ever waiting on it (a named pipe without
// a writer, a device) and keeps it only when fstat shows a regular file of
// at most kMaxConfigFileBytes. A directory is a File error (EISDIR); any
// other kind of file is not_regular_file and a larger file
// config_too_large, both naming the file. With LastLink::refuse a link in
// the last component is a File error (ELOOP). `info` receives the status.
Result<UniqueFd> open_config_file(const std::filesystem::path& path, LastLink links,
                                  struct stat* info = nullptr);

// write(2) once, retried when interrupted: how many of the bytes it took.
// For a writer that must not split its bytes over two calls.
Result<std::size_t> write_some(int fd, std::string_view bytes, const std::filesystem::path& what);

// Writes every byte, retrying short writes and interrupted calls. A write
// that takes nothing is a full disk (ENOSPC), not a reason to spin.
Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& what);

// pread(2) until `size` bytes from `offset` are read or the file ends (then
// fewer), interrupted calls retried.
Result<std::string> read_at(int fd, off_t offset, std::size_t size,
                            const std::filesystem::path& what);

// Flushes the descriptor's data to the storage device (F_FULLFSYNC where the
// system has it, fsync otherwise).
Result<void> full_sync(int fd, const std::filesystem::path& what);

// Copies the rest of `from_fd` into `to_fd`.
Result<void> copy_descriptor(int from_fd, const std::filesystem::path& from, int to_fd,
                             const std::filesystem::path& to);

// The whole file as bytes, opened as open_config_file does; a file that
// grows past the ceiling while it is read is config_too_large as well.
Result<std::string> read_file_bytes(const std::filesystem::path& path,
                                    LastLink links = LastLink::follow);

// The whole file as UTF-8 text; bytes that are not UTF-8 are a file error.
Result<std::string> read_utf8_file(const std::filesystem::path& path,
                                   LastLink links = LastLink::follow);

// Creates `to` (or truncates it) with the bytes and permission bits of
// `from`, synced to the device. `from` is opened as open_config_file does
// (links followed) and read within the same ceiling.
Result<void> copy_file_keeping_mode(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// An ordinary write: create or truncate, then write.
Result<void> write_plain_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `dir` and its missing parents; an existing directory is fine.
Result<void> make_directories(const std::filesystem::path& dir);

// Whether the metadata of `path` can be read (symbolic links followed).
bool metadata_readable(const std::filesystem::path& path);

}  // namespace cxa::system
