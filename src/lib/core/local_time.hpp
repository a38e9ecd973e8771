#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace cxa {

// strftime-style formatting in local time, e.g. "%Y%m%d-%H%M%S".
std::string format_local_time(std::chrono::system_clock::time_point when, const char* format);

// RFC 3339 in local time with the numeric UTC offset (never "Z"); the
// fraction of a second appears only when non-zero, with 3, 6 or 9 digits.
std::string rfc3339_local(std::chrono::system_clock::time_point when);

}  // namespace cxa
