/*
 * Reads a bounded start of a file through a descriptor that open_regular has checked, so the cost
 * does not grow with the file's size. read_first_line gathers chunks until a newline, the end or
 * the limit; read_file_head fills one buffer with no regard to lines.
 */
#include "system/first_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/display_text.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {

namespace {

// `path` opened for reading: never through a link in its last component,
// never waiting, and only when it is a regular file.
Result<UniqueFd> open_regular(const std::filesystem::path& path) {
  UniqueFd fd = CXA_TRY(open_fd(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
  struct stat status {};
  // Checked on the open descriptor, so the name cannot be pointed at another file between check
  // and read.
  if (::fstat(fd.get(), &status) != 0) return fail(errno_error(path));
  if (!S_ISREG(status.st_mode)) {
    return fail(AppError::user(
        "not_regular_file",
        "“" + display_path(path) + "”不是普通文件（可能是命名管道、设备或套接字），无法读取。"));
  }
  return fd;
}

}  // namespace

Result<std::optional<std::string>> read_first_line(const std::filesystem::path& path,
                                                   std::size_t max_bytes) {
  const UniqueFd fd = CXA_TRY(open_regular(path));
  std::string line;
  std::array<char, 1 << 14> buffer{};
  while (true) {
    // One byte past the limit leaves room for the newline: with `max_bytes` 10, a line of 10 needs
    // 11 bytes read. The line is at most `max_bytes` long here, so a result of 0 means the end of
    // the file, not an empty request.
    const std::size_t want = std::min(buffer.size(), max_bytes + 1 - line.size());
    const ssize_t got = ::read(fd.get(), buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(path));
    }
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    if (const auto end = chunk.find('\n'); end != std::string_view::npos) {
      line.append(chunk.substr(0, end));
      break;
    }
    line.append(chunk);
    // The end of the file also ends a line, so an empty file gives an empty string, not none.
    if (got == 0) break;
    if (line.size() > max_bytes) return std::optional<std::string>{};
  }
  if (line.size() > max_bytes) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(line)};
}

Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes) {
  const UniqueFd fd = CXA_TRY(open_regular(path));
  std::string head(max_bytes, '\0');
  std::size_t filled = 0;
  while (filled < max_bytes) {
    const ssize_t got = ::read(fd.get(), head.data() + filled, max_bytes - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(path));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // A file shorter than `max_bytes` leaves unused zero bytes at the tail, cut off here.
  head.resize(filled);
  return head;
}

}  // namespace cxa::system
