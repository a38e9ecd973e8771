/*
 * Takes an exclusive flock on a checked regular file by polling with non-blocking attempts, since
 * flock itself has no timeout. The descriptor moves into the FileLock on success and is closed on
 * the other ways out.
 */
#include "system/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "core/display_text.hpp"
#include "system/file_status.hpp"

namespace cxa::system {

Result<std::optional<FileLock>> lock_file(const std::filesystem::path& path,
                                          std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kRetryEvery{20};
  UniqueFd fd = CXA_TRY(open_fd(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600));
  const struct stat info = CXA_TRY(descriptor_status(fd.get(), path));
  if (kind_of(info) != FileKind::regular)
    return fail(AppError::file_from_errno(EINVAL, display_path(path)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(errno_error(path));
    // Tested only after a failed attempt, so a zero `wait` still tries once; with 50 ms the tries
    // fall near 0, 20, 40 and 60.
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<FileLock>();
    std::this_thread::sleep_for(kRetryEvery);
  }
  return std::optional<FileLock>(FileLock(std::move(fd)));
}

}  // namespace cxa::system
