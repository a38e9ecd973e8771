#include "install/install_log.hpp"

#include <fcntl.h>

#include <system_error>

#include "core/ignore_error.hpp"
#include "core/local_time.hpp"
#include "core/redact.hpp"
#include "system/file_io.hpp"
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
  const auto fd = system::open_fd(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
  if (!fd) return;
  // One write per line, so lines from concurrent writers never interleave.
  // A short write (full disk) loses the rest of the line, as any other fault.
  ignore_error(system::write_some(fd->get(), line, path),
               "a lost log line never fails the step it records");
}

}  // namespace cxa::install
