#include "system/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "core/display_text.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;

AppError errno_error(const fs::path& what) {
  return AppError::file_from_errno(errno, display_path(what));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Closes now, reporting a failure (a delayed write error shows up here).
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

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
    CXA_TRY_VOID(
        write_all(to_fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)), to));
  }
}

Result<std::string> read_file_bytes(const fs::path& path) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(errno_error(path));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(errno_error(path));
  if (S_ISDIR(info.st_mode)) return fail(AppError::file_from_errno(EISDIR, display_path(path)));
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
  const Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return fail(errno_error(from));
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return fail(errno_error(from));
  if (S_ISDIR(info.st_mode)) return fail(AppError::file_from_errno(EISDIR, display_path(from)));
  const mode_t mode = info.st_mode & 07777;
  Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!target.valid()) return fail(errno_error(to));
  CXA_TRY_VOID(copy_descriptor(source.get(), from, target.get(), to));
  if (::fchmod(target.get(), mode) != 0) return fail(errno_error(to));
  CXA_TRY_VOID(full_sync(target.get(), to));
  if (target.close() != 0) return fail(errno_error(to));
  return {};
}

Result<void> write_plain_file(const fs::path& path, std::string_view bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return fail(errno_error(path));
  CXA_TRY_VOID(write_all(fd.get(), bytes, path));
  if (fd.close() != 0) return fail(errno_error(path));
  return {};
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
