#include "install/install_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/local_time.hpp"
#include "core/redact.hpp"
#include "system/unique_fd.hpp"

namespace cxa::install {

std::string install_log_file_name(std::chrono::system_clock::time_point started) {
  return "install-" + format_local_time(started, "%Y%m%d-%H%M%S") + ".log";
}

std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view message) {
  std::string line = "[";
  line += format_local_time(when, "%Y-%m-%d %H:%M:%S");
  line += "] ";
  line += redact(message);
  line += '\n';
  return line;
}

void append_log_line(const std::filesystem::path& path, std::string_view message,
                     std::chrono::system_clock::time_point when) {
  if (path.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
  }
  const std::string line = format_log_line(when, message);
  // A link planted where the log goes is not followed: no line lands outside.
  const system::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) return;
  // One write per line, so lines from concurrent writers never interleave.
  // A short write (full disk) loses the rest of the line, as any other fault.
  ssize_t written = -1;
  do {
    written = ::write(fd.get(), line.data(), line.size());
  } while (written < 0 && errno == EINTR);
}

}  // namespace cxa::install
