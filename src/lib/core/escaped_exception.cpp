/*
 * Turns an exception caught at a boundary into a description, a log line and an error value.
 */
#include "core/escaped_exception.hpp"

#include <cstdio>
#include <exception>

#include "core/redact.hpp"

namespace cxa {

std::string describe_current_exception() {
  try {
    // Raises the exception being handled again so that its type can be sorted out; with none in
    // flight this would end the process through std::terminate.
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

void log_escaped_exception(std::string_view where, std::string_view what) {
  // One write, so lines from several threads never interleave.
  const std::string line =
      "codex-assistant: " + std::string(where) + " ended with an exception: " + redact(what) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

AppError internal_error(std::string_view what) {
  return AppError::user("internal_error", "程序内部出错，操作没有完成。", what);
}

}  // namespace cxa
