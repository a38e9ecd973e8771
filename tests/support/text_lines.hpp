#pragma once

// Splitting a text into its lines, for tests that compare texts line by line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::test {

// The lines of `text`, each with its own line end (the last may have none).
inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.emplace_back(text.substr(begin, end - begin));
    begin = end;
  }
  return lines;
}

}  // namespace cxa::test
