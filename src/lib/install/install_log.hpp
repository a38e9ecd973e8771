#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace cxa::install {

// "install-YYYYmmdd-HHMMSS.log" for a batch started at `started` (local time).
std::string install_log_file_name(std::chrono::system_clock::time_point started);

// One log line: "[YYYY-mm-dd HH:MM:SS] " + the redacted message + "\n".
std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view message);

// Appends one line to the log at `path`: parents created, the file opened for
// appending (created 0666 before the umask), the whole line handed over in one
// write, closed. Never fails: a line that cannot be written is dropped.
void append_log_line(const std::filesystem::path& path, std::string_view message,
                     std::chrono::system_clock::time_point when);

}  // namespace cxa::install
