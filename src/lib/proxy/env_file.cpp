/*
 * Reads and rewrites proxy assignments line by line. split_lines cuts the text into views that
 * point into the caller's buffer, so that text must outlive them; find_assignment looks a name up
 * among them, and rewrite_env_file copies the lines it keeps before adding its own block.
 */
#include "proxy/env_file.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "platform/launch_env.hpp"

namespace cxa::proxy {
namespace {

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

bool is_proxy_assignment(std::string_view line) {
  // Trailing white space cannot reach the "=", so a full trim tells as much
  // as removing the leading white space alone.
  const std::string_view start = trim_unicode_space(line);
  return std::ranges::any_of(platform::kProxyVariableNames, [start](std::string_view name) {
    // The size test comes first so that start[name.size()] stays in range; the "=" demanded there
    // keeps longer names with the same beginning from matching.
    return start.size() > name.size() && start.starts_with(name) && start[name.size()] == '=';
  });
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // With no line feed left, end is npos and substr takes the whole rest, whose trailing carriage
    // return then stays.
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    lines.push_back(line);
  }
  return lines;
}

std::optional<std::string> find_assignment(std::string_view text, std::string_view name) {
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim_unicode_space(raw);
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (trim_unicode_space(line.substr(0, equals)) != name) continue;
    std::string_view value = trim_unicode_space(line.substr(equals + 1));
    value = trim_char(value, '"');
    // The order shows with nested quotes: "'x'" comes out as x, while '"x"' keeps its double
    // quotes.
    value = trim_char(value, '\'');
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> port_of_value(std::string_view value) {
  const std::size_t colon = value.rfind(':');
  if (colon != std::string_view::npos) value.remove_prefix(colon + 1);
  std::uint32_t port = 0;
  std::size_t digits = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so port is at most 65535 before the next multiplication and cannot
    // overflow, however many digits follow.
    if (port > 65535) return std::nullopt;
    ++digits;
  }
  if (digits == 0 || port == 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::string rewrite_env_file(std::string_view text, bool enabled, std::uint16_t port) {
  std::vector<std::string> lines;
  for (const std::string_view line : split_lines(text)) {
    if (!is_proxy_assignment(line)) lines.emplace_back(line);
  }
  if (enabled) {
    // A last line that is already blank serves as the separator, and an empty file needs none.
    if (!lines.empty() && !trim_unicode_space(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back(kEnvFileHeader);
    const std::string url = platform::loopback_proxy_url(port);
    for (const std::string_view name : platform::kProxyVariableNames) {
      lines.push_back(std::string(name) + "=" + url);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The lines come without their breaks, so CR LF breaks in the old text are written back as LF.
    if (i > 0) out += '\n';
    out += lines[i];
  }
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace cxa::proxy
