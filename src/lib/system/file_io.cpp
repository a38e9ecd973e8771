#include "system/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/display_text.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;

// Opens `path` for reading, refusing a directory; `mode` receives its
// permission bits.
Result<UniqueFd> open_regular_file(const fs::path& path, mode_t* mode = nullptr) {
  UniqueFd fd = CXA_TRY(open_fd(path, O_RDONLY));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(errno_error(path));
  if (S_ISDIR(info.st_mode)) return fail(AppError::file_from_errno(EISDIR, display_path(path)));
  if (mode != nullptr) *mode = info.st_mode & 07777;
  return fd;
}

}  // namespace

Result<void> write_all(int fd, std::string_view bytes, const fs::path& what) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(what));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> full_sync(int fd, const fs::path& what) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return {};
#endif
  if (::fsync(fd) != 0) return fail(errno_error(what));
  return {};
}

Result<void> copy_descriptor(int from_fd, const fs::path& from, int to_fd, const fs::path& to) {
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t got = ::read(from_fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(from));
    }
    if (got == 0) return {};
    CXA_TRY(write_all(to_fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)), to));
  }
}

Result<std::string> read_file_bytes(const fs::path& path) {
  const UniqueFd fd = CXA_TRY(open_regular_file(path));
  std::string bytes;
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(path));
    }
    if (got == 0) return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

Result<std::string> read_utf8_file(const fs::path& path) {
  std::string text = CXA_TRY(read_file_bytes(path));
  if (!is_valid_utf8(text)) {
    return fail(AppError::file(std::make_error_code(std::errc::illegal_byte_sequence),
                               display_path(path) + ": stream did not contain valid UTF-8"));
  }
  return text;
}

Result<void> copy_file_keeping_mode(const fs::path& from, const fs::path& to) {
  mode_t mode = 0;
  const UniqueFd source = CXA_TRY(open_regular_file(from, &mode));
  UniqueFd target = CXA_TRY(open_fd(to, O_WRONLY | O_CREAT | O_TRUNC, 0600));
  CXA_TRY(copy_descriptor(source.get(), from, target.get(), to));
  if (::fchmod(target.get(), mode) != 0) return fail(errno_error(to));
  CXA_TRY(full_sync(target.get(), to));
  return close_fd(target, to);
}

Result<void> write_plain_file(const fs::path& path, std::string_view bytes) {
  UniqueFd fd = CXA_TRY(open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  CXA_TRY(write_all(fd.get(), bytes, path));
  return close_fd(fd, path);
}

Result<void> make_directories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::file(ec, display_path(dir)));
  return {};
}

bool metadata_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace cxa::system
