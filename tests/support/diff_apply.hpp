#pragma once

// Applies a unified diff to the text it was made from, as `patch` would, so
// tests can check that a diff says exactly how one text becomes the other.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_lines.hpp"

namespace cxa::test {

// The text `diff` turns `before` into; nullopt when the diff does not fit
// `before` (a context or removed line that is not there, a malformed hunk).
inline std::optional<std::string> apply_unified_diff(std::string_view before,
                                                     std::string_view diff) {
  if (diff.empty()) return std::string(before);
  const std::vector<std::string> old_lines = split_lines(before);
  const std::vector<std::string> diff_lines = split_lines(diff);
  std::string out;
  std::size_t next_old = 0;  // index of the next old line not yet used
  std::size_t i = 0;
  while (i < diff_lines.size() && !diff_lines[i].starts_with("@@")) ++i;
  for (; i < diff_lines.size(); ++i) {
    const std::string& line = diff_lines[i];
    if (line.starts_with("@@ -")) {
      std::size_t start = std::stoul(line.substr(4));
      const std::size_t comma = line.find(',');
      const std::size_t space = line.find(' ', 4);
      const bool empty_range = comma < space && std::stoul(line.substr(comma + 1)) == 0;
      if (!empty_range) --start;  // to an index; an empty range names the line before
      if (start < next_old || start > old_lines.size()) return std::nullopt;
      for (; next_old < start; ++next_old) out += old_lines[next_old];
      continue;
    }
    std::string text = line.substr(1);
    if (!text.ends_with('\n')) return std::nullopt;
    if (i + 1 < diff_lines.size() && diff_lines[i + 1].starts_with("\\")) {
      text.pop_back();  // "\ No newline at end of file"
      ++i;
    }
    const char kind = line.front();
    if (kind == ' ' || kind == '-') {
      if (next_old >= old_lines.size() || old_lines[next_old] != text) return std::nullopt;
      ++next_old;
    } else if (kind != '+') {
      return std::nullopt;
    }
    if (kind != '-') out += text;
  }
  for (; next_old < old_lines.size(); ++next_old) out += old_lines[next_old];
  return out;
}

}  // namespace cxa::test
