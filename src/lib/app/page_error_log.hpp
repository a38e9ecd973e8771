#pragma once

// The page's own faults: a part of the page that failed to render reports
// here, and the report goes to a log beside the install logs.

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::app {

// "page-errors.log" in the workspace's logs directory.
inline constexpr const char* kPageErrorLogName = "page-errors.log";

// One line for a render fault: "[part] message", the part cut to 80 and the
// message to 2000 characters, line breaks folded to spaces. Pure.
std::string page_error_line(std::string_view part, std::string_view message);

// Appends the report to the page-error log (redacted, as every log line).
// Fails only when the logs directory cannot be made.
Result<void> report_page_error(Context& ctx, const std::string& part, const std::string& message);

}  // namespace cxa::app
