#pragma once

// An advisory lock between processes: flock(2) on one file, held while its
// FileLock lives. Every process that takes the same file's lock waits for
// the others; nothing else is kept from the file.

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/result.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {

class FileLock {
 public:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;  // closing the descriptor releases the lock
};

// Takes the exclusive lock of `path` (created with mode 600 when missing,
// never through a symbolic link, and only a regular file), trying again
// until `wait` has passed. None when another holder kept it all that time.
// The calling thread blocks meanwhile: call it off the event loop.
Result<std::optional<FileLock>> lock_file(const std::filesystem::path& path,
                                          std::chrono::milliseconds wait);

}  // namespace cxa::system
