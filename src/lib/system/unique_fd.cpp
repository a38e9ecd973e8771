/*
 * Owns file descriptors and turns failed calls into File errors. errno_error reads errno, so it
 * must run before another call can change it.
 */
#include "system/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>

#include "core/display_text.hpp"

namespace cxa::system {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

// Gives up ownership before closing, so the destructor cannot close the same number again, even
// when close fails.
int UniqueFd::close() { return ::close(release()); }

AppError errno_error(const std::filesystem::path& path) {
  return AppError::file_from_errno(errno, display_path(path));
}

int error_number(const AppError& error) {
  const auto* file = std::get_if<AppError::File>(&error.kind());
  // Values of another category need not be errno numbers, so they give 0.
  if (file == nullptr || file->code.category() != std::generic_category()) return 0;
  return file->code.value();
}

Result<UniqueFd> open_fd(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno_error(path));
  return UniqueFd(fd);
}

Result<void> close_fd(UniqueFd& fd, const std::filesystem::path& path) {
  if (fd.close() != 0 && errno != EINTR) return fail(errno_error(path));
  return {};
}

}  // namespace cxa::system
