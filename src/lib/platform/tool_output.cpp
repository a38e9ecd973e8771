/*
 * Turns a captured run into trimmed text, or none when it holds nothing usable; the result is a
 * copy, so it may outlive the run.
 */
#include "platform/tool_output.hpp"

#include "core/display_text.hpp"
#include "core/text.hpp"

namespace cxa::platform {
std::optional<std::string> trimmed_output(const Result<ProcessOutput>& run) {
  if (!run || run->timed_out || !is_valid_utf8(run->out)) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(run->out);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> first_output_line(const Result<ProcessOutput>& run) {
  if (!run || !run->succeeded() || !is_valid_utf8(run->out)) return std::nullopt;
  // The cut comes before the trim, so output "\n14.5" gives none: its first line is empty and
  // later lines are not tried.
  std::string_view line = run->out;
  if (const auto feed = line.find('\n'); feed != std::string_view::npos) {
    line = line.substr(0, feed);
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = trim_unicode_space(line);
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

}  // namespace cxa::platform
