#pragma once

// Edits of a text as splices against its old bytes: each replaces one span
// (an insertion replaces an empty one), and every byte outside the spans is
// copied as it was.
//
// Part of tomledit/, which includes only core/ and itself.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace cxa::codexconfig::tomledit {

struct Splice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
  // For an insertion: a blank line in front of it, unless there is one
  // already, and one after it, unless the old text that follows opens with
  // one.
  bool blank_before = false;
  bool blank_after = false;
  [[nodiscard]] bool is_insertion() const { return begin == end; }
};

// The new text: by position, and at one position insertions before
// removals, otherwise in the order given. `line_end` is the text's own line
// end, the one blank lines are written with.
std::string apply_splices(std::string_view text, std::span<const Splice> splices,
                          std::string_view line_end);

}  // namespace cxa::codexconfig::tomledit
