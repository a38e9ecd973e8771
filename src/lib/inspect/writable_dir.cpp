/*
 * Proves a directory writable by using it: create the directory, write a small probe file, delete
 * it again. Each step runs only when the one before succeeded.
 */
#include "inspect/writable_dir.hpp"

#include <fcntl.h>

#include <system_error>

#include "system/dir_entry.hpp"
#include "system/file_io.hpp"
#include "system/unique_fd.hpp"

namespace cxa::inspect {
namespace {

Result<void> write_probe(const std::filesystem::path& probe) {
  system::UniqueFd fd =
      CXA_TRY(system::open_fd(probe, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600));
  const Result<void> written = system::write_all(fd.get(), "ok", probe);
  // A full disk may only show when the file is closed.
  const Result<void> closed = system::close_fd(fd, probe);
  // Both steps have run by now, so the descriptor is closed even after a failed write; the write's
  // error, being the earlier one, wins.
  if (!written) return written;
  return closed;
}

}  // namespace

Result<void> ensure_writable_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(AppError::file(ec, dir.string()));
  const auto probe = dir / kWriteProbeName;
  CXA_TRY(write_probe(probe));
  return system::remove_file(probe);
}

}  // namespace cxa::inspect
