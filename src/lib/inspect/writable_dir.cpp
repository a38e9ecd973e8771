#include "inspect/writable_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "system/unique_fd.hpp"

namespace cxa::inspect {
namespace {

Result<void> write_probe(const std::filesystem::path& probe) {
  system::UniqueFd fd(
      ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return fail(AppError::file_from_errno(errno, probe.string()));
  constexpr std::string_view kContent = "ok";
  std::size_t written = 0;
  int write_error = 0;
  while (written < kContent.size()) {
    const ssize_t n = ::write(fd.get(), kContent.data() + written, kContent.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      write_error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // A full disk may only show when the file is closed.
  if (fd.close() != 0 && write_error == 0 && errno != EINTR) write_error = errno;
  if (write_error != 0) return fail(AppError::file_from_errno(write_error, probe.string()));
  return {};
}

}  // namespace

Result<void> ensure_writable_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(AppError::file(ec, dir.string()));
  const auto probe = dir / kWriteProbeName;
  CXA_TRY(write_probe(probe));
  if (::unlink(probe.c_str()) != 0) return fail(AppError::file_from_errno(errno, probe.string()));
  return {};
}

}  // namespace cxa::inspect
