#include "proxy/env_file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "core/display_text.hpp"
#include "platform/launch_env.hpp"

namespace cxa::proxy {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<EnvFilePlace> resolve_env_file_place(const Context& ctx) {
  const auto home = ctx.home_dir ? ctx.home_dir() : std::nullopt;
  if (!home) return fail(platform::launch_env_home_missing());
  EnvFilePlace place;
  place.codex_dir = *home / ".codex";
  place.env_path = place.codex_dir / ".env";
  return place;
}

Result<std::string> read_env_file_text(const std::filesystem::path& path) {
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0) return std::string();

  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(AppError::file_from_errno(errno, display_path(path)));
  std::string text;
  std::array<char, 16384> buffer{};
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::file_from_errno(errno, display_path(path)));
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) {
    return fail(
        AppError::file(std::make_error_code(std::errc::illegal_byte_sequence), display_path(path)));
  }
  return text;
}

}  // namespace cxa::proxy
