#pragma once

// A line-based unified diff of two small texts, in the form `diff -u` and
// `git diff` print: "--- a/<name>" / "+++ b/<name>" headers, "@@ -a,b +c,d @@"
// hunks with three lines of context, hunks whose gap is at most six unchanged
// lines merged into one, and "\ No newline at end of file" after a last line
// without its line end. A line is compared with its line end, so a CRLF line
// differs from the same line ending in LF.
//
// The edit script is the shortest one (Myers) while it stays within a fixed
// budget of differences after the common first and last lines are set
// aside; beyond that budget the differing middle is shown as removed and
// added as a whole. Memory stays below a few megabytes for any input, time
// linear in the size of the texts times that budget.

#include <optional>
#include <string>
#include <string_view>

namespace cxa {

struct UnifiedDiff {
  std::string text;  // empty when both sides are the same
  int added_lines = 0;
  int removed_lines = 0;
};

inline constexpr int kDiffContextLines = 3;

// `before` or `after` absent: no file on that side; its header then reads
// "/dev/null". `name` labels both sides ("a/<name>", "b/<name>").
UnifiedDiff unified_diff(std::optional<std::string_view> before,
                         std::optional<std::string_view> after, std::string_view name);

}  // namespace cxa
