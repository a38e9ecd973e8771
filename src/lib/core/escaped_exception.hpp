#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace cxa {

// The last line of defence at the command boundary and on the worker pool.
// Code below it answers errors as values; these helpers turn an exception
// that escapes anyway (a library's bad_alloc, a fault nobody foresaw) into a
// logged line and an internal error instead of the end of the process.

// What the exception in flight says; call only inside a catch block.
std::string describe_current_exception();

// Writes one redacted line on standard error naming where it escaped.
void log_escaped_exception(std::string_view where, std::string_view what);

// The error a caller receives in place of the answer it waited for.
AppError internal_error(std::string_view what);

}  // namespace cxa
