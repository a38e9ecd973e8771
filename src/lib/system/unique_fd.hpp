#pragma once

// The one owning file-descriptor type, and the thin Result-returning
// wrappers of the descriptor calls the backend makes.

#include <sys/types.h>

#include <filesystem>
#include <utility>

#include "core/result.hpp"

namespace cxa::system {

// Owns a descriptor and closes it when dropped. close() closes it now and
// reports the failure a dropped descriptor would hide (a delayed write error
// shows up there).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (ignoring how that went) and takes `fd`.
  void reset(int fd = -1);
  // Closes now; 0, or -1 with errno set as close(2) left it.
  int close();

 private:
  int fd_ = -1;
};

// The File error for the errno of a failed call on `path`.
AppError errno_error(const std::filesystem::path& path);

// The errno a failed call left in its File error; 0 for any other error.
int error_number(const AppError& error);

// open(2) with O_CLOEXEC added, retried when interrupted.
Result<UniqueFd> open_fd(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Closes `fd` now, reporting a failure as a File error on `path`. An
// interrupted close has released the descriptor all the same: not a failure.
Result<void> close_fd(UniqueFd& fd, const std::filesystem::path& path);

}  // namespace cxa::system
