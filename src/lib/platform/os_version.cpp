/*
 * Gives the system version as display text and falls back to kUnknownOsVersion instead of
 * reporting an error. On macOS the answer comes from sw_vers; elsewhere the os-release files are
 * tried in turn and parsed line by line, each value being unquoted, checked as UTF-8 and trimmed
 * before it counts.
 */
#include "platform/os_version.hpp"

#include <fstream>
#include <sstream>

#include "core/display_text.hpp"
#include "core/text.hpp"
#include "platform/process.hpp"
#include "platform/tool_output.hpp"

namespace cxa::platform {
namespace {

// A value as os-release(5) writes it: shell-style, optionally in single or
// double quotes, with backslash escapes inside double quotes.
std::string unquote(std::string_view raw) {
  // The size test keeps a lone quote character from serving as both the opening and the closing
  // one.
  if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
    return std::string(raw.substr(1, raw.size() - 2));
  }
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    raw = raw.substr(1, raw.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Drops the backslash and keeps the next character as it is, so \" becomes a bare quote. A
      // backslash at the very end has nothing to escape and is kept.
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value.push_back(raw[i]);
    }
    return value;
  }
  return std::string(raw);
}

std::optional<std::string> read_text(const std::filesystem::path& file) {
  const std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // For an empty file this sets failbit on content, not on in, so the result is an empty string
  // rather than none.
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

}  // namespace

std::optional<std::string> os_release_version(std::string_view content) {
  std::optional<std::string> pretty_name;
  std::optional<std::string> version_id;
  while (!content.empty()) {
    const auto feed = content.find('\n');
    std::string_view line = content.substr(0, feed);
    // Advances before the first continue, so a skipped line cannot stall the loop; a last line
    // without a line feed empties content.
    content = feed == std::string_view::npos ? std::string_view{} : content.substr(feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    if (key != "PRETTY_NAME" && key != "VERSION_ID") continue;
    std::string value = unquote(line.substr(equals + 1));
    if (!is_valid_utf8(value)) continue;
    value = std::string(trim_unicode_space(value));
    // A rejected value leaves an earlier one standing, and of several usable lines with the same
    // key the last wins.
    if (value.empty()) continue;
    (key == "PRETTY_NAME" ? pretty_name : version_id) = std::move(value);
  }
  // PRETTY_NAME wins wherever it stands in the file; VERSION_ID serves only when no usable
  // PRETTY_NAME was seen.
  return pretty_name ? pretty_name : version_id;
}

std::string os_version_from_files(std::initializer_list<std::filesystem::path> os_release_files) {
  for (const auto& file : os_release_files) {
    const auto content = read_text(file);
    if (!content) continue;
    // The first readable file decides, even when it holds neither key; a later file is read only
    // when those before it could not be.
    return os_release_version(*content).value_or(std::string(kUnknownOsVersion));
  }
  return std::string(kUnknownOsVersion);
}

Task<std::string> os_version(const PlatformConfig& platform) {
  if (platform.flavor == Flavor::macos) {
    // Built before the co_await: GCC 12 cannot keep an initializer list's
    // array alive across a suspension.
    ProcessSpec spec{.program = macos_tool(platform, "sw_vers"),
                     .args = {"-productVersion"},
                     .timeout = kOsVersionTimeout};
    const auto run = co_await run_process(std::move(spec));
    co_return trimmed_output(run).value_or(std::string(kUnknownOsVersion));
  }
  co_return os_version_from_files({"/etc/os-release", "/usr/lib/os-release"});
}

}  // namespace cxa::platform
