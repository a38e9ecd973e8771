#include "core/unified_diff.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

namespace cxa {
namespace {

// Differences the shortest-script search may count before it gives up on the
// middle; its trace holds about kMaxDifferences² / 2 positions.
constexpr int kMaxDifferences = 1000;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return lines;
}

// Which lines of each side the edit script removes and adds.
struct EditMarks {
  std::vector<bool> removed;  // per line of `before`
  std::vector<bool> added;    // per line of `after`
};

// Myers' greedy search for the shortest edit script from a to b, lines given
// as interned numbers. Marks the removed and added lines; returns false
// (marking nothing) when the script would need more than kMaxDifferences
// edits.
class ShortestEdit {
 public:
  ShortestEdit(const std::vector<int>& a, const std::vector<int>& b) : a_(a), b_(b) {}

  bool mark(EditMarks& marks) {
    const int n = static_cast<int>(a_.size());
    const int m = static_cast<int>(b_.size());
    // trace[d][k + d] is the furthest x reached on diagonal k (x - y) with d
    // edits, or -1 when that diagonal cannot be reached with d edits.
    std::vector<std::vector<int>> trace;
    for (int d = 0; d <= std::min(n + m, kMaxDifferences); ++d) {
      std::vector<int> reach(static_cast<std::size_t>((2 * d) + 1), -1);
      for (int k = -d; k <= d; k += 2) {
        if (k < -m || k > n) continue;
        int x = 0;
        if (d > 0) {
          const auto step = previous(trace.back(), d, k, n, m);
          if (!step) continue;
          x = step->x;
        }
        int y = x - k;
        while (x < n && y < m && same(x, y)) {
          ++x;
          ++y;
        }
        const int slot = k + d;
        reach[static_cast<std::size_t>(slot)] = x;
        if (x == n && y == m) {
          trace.push_back(std::move(reach));
          walk_back(trace, n, m, marks);
          return true;
        }
      }
      trace.push_back(std::move(reach));
    }
    return false;
  }

 private:
  struct Step {
    int from_k = 0;  // the diagonal the edit came from
    int x = 0;       // x after the edit, before the following run of equal lines
  };

  static int at(const std::vector<int>& reach, int d, int k) {
    if (k < -d || k > d) return -1;
    const int slot = k + d;
    return reach[static_cast<std::size_t>(slot)];
  }

  // The edit that reaches diagonal k with d edits, from the furthest points
  // of d - 1 edits: an added line (down from k + 1) or a removed line (right
  // from k - 1), whichever gets further.
  static std::optional<Step> previous(const std::vector<int>& before, int d, int k, int n, int m) {
    std::optional<Step> best;
    if (const int x = at(before, d - 1, k + 1); x >= 0 && x - k <= m) {
      best = Step{.from_k = k + 1, .x = x};
    }
    if (const int x = at(before, d - 1, k - 1); x >= 0 && x + 1 <= n) {
      if (!best || x + 1 > best->x) best = Step{.from_k = k - 1, .x = x + 1};
    }
    return best;
  }

  [[nodiscard]] bool same(int x, int y) const {
    return a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)];
  }

  void walk_back(const std::vector<std::vector<int>>& trace, int n, int m, EditMarks& marks) const {
    int k = n - m;
    for (int d = static_cast<int>(trace.size()) - 1; d > 0; --d) {
      const std::vector<int>& before = trace[static_cast<std::size_t>(d - 1)];
      const auto step = previous(before, d, k, n, m);
      if (!step) return;  // cannot happen: diagonal k was reached with d edits
      const int from_x = at(before, d - 1, step->from_k);
      if (step->from_k == k + 1) {
        marks.added[static_cast<std::size_t>(from_x - step->from_k)] = true;
      } else {
        marks.removed[static_cast<std::size_t>(from_x)] = true;
      }
      k = step->from_k;
    }
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
};

EditMarks edit_marks(const std::vector<std::string_view>& before,
                     const std::vector<std::string_view>& after) {
  EditMarks marks{.removed = std::vector<bool>(before.size(), false),
                  .added = std::vector<bool>(after.size(), false)};
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }

  // The middle of both sides, each line as a number shared by equal lines.
  std::unordered_map<std::string_view, int> numbers;
  const auto intern = [&](std::string_view line) {
    return numbers.emplace(line, static_cast<int>(numbers.size())).first->second;
  };
  std::vector<int> a;
  std::vector<int> b;
  for (std::size_t i = prefix; i < before.size() - suffix; ++i) a.push_back(intern(before[i]));
  for (std::size_t j = prefix; j < after.size() - suffix; ++j) b.push_back(intern(after[j]));

  EditMarks middle{.removed = std::vector<bool>(a.size(), false),
                   .added = std::vector<bool>(b.size(), false)};
  if (!ShortestEdit(a, b).mark(middle)) {
    middle.removed.assign(a.size(), true);
    middle.added.assign(b.size(), true);
  }
  std::copy(middle.removed.begin(), middle.removed.end(),
            marks.removed.begin() + static_cast<std::ptrdiff_t>(prefix));
  std::copy(middle.added.begin(), middle.added.end(),
            marks.added.begin() + static_cast<std::ptrdiff_t>(prefix));
  return marks;
}

enum class OpKind { keep, remove, add };

struct Op {
  OpKind kind;
  std::string_view line;
};

// The script in file order: within a change, its removed lines first.
std::vector<Op> edit_ops(const std::vector<std::string_view>& before,
                         const std::vector<std::string_view>& after, const EditMarks& marks) {
  std::vector<Op> ops;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < before.size() || j < after.size()) {
    if (i < before.size() && marks.removed[i]) {
      ops.push_back({OpKind::remove, before[i++]});
    } else if (j < after.size() && marks.added[j]) {
      ops.push_back({OpKind::add, after[j++]});
    } else {
      ops.push_back({OpKind::keep, before[i]});
      ++i;
      ++j;
    }
  }
  return ops;
}

// "a,b" as hunk headers write a range: the count left out when it is 1, and
// an empty range named by the line before it.
std::string hunk_range(std::size_t first, std::size_t count) {
  if (count == 1) return std::to_string(first);
  return std::to_string(count == 0 ? first - 1 : first) + "," + std::to_string(count);
}

char line_prefix(OpKind kind) {
  switch (kind) {
    case OpKind::keep:
      return ' ';
    case OpKind::remove:
      return '-';
    case OpKind::add:
      return '+';
  }
  return ' ';
}

void append_line(std::string& out, char prefix, std::string_view line) {
  out.push_back(prefix);
  out.append(line);
  if (!line.ends_with('\n')) out.append("\n\\ No newline at end of file\n");
}

// Appends the hunks of `ops`, each change with its context.
void append_hunks(std::string& out, const std::vector<Op>& ops) {
  const auto context = static_cast<std::size_t>(kDiffContextLines);
  std::size_t old_line = 1;  // line numbers at ops[pos]
  std::size_t new_line = 1;
  std::size_t pos = 0;
  while (pos < ops.size()) {
    // The next change, and the last change closer than 2 × context to it.
    std::size_t first = pos;
    while (first < ops.size() && ops[first].kind == OpKind::keep) ++first;
    if (first == ops.size()) return;
    std::size_t last = first;
    std::size_t scan = first;
    while (scan < ops.size()) {
      if (ops[scan].kind != OpKind::keep) {
        last = scan;
      } else if (scan - last > 2 * context) {
        break;
      }
      ++scan;
    }
    const std::size_t begin = std::max(pos, first - std::min(first, context));
    const std::size_t end = std::min(ops.size(), last + 1 + context);

    for (std::size_t p = pos; p < begin; ++p) {
      ++old_line;
      ++new_line;
    }
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    for (std::size_t p = begin; p < end; ++p) {
      if (ops[p].kind != OpKind::add) ++old_count;
      if (ops[p].kind != OpKind::remove) ++new_count;
    }
    out +=
        "@@ -" + hunk_range(old_line, old_count) + " +" + hunk_range(new_line, new_count) + " @@\n";
    for (std::size_t p = begin; p < end; ++p) {
      append_line(out, line_prefix(ops[p].kind), ops[p].line);
    }
    old_line += old_count;
    new_line += new_count;
    pos = end;
  }
}

}  // namespace

UnifiedDiff unified_diff(std::optional<std::string_view> before,
                         std::optional<std::string_view> after, std::string_view name) {
  UnifiedDiff diff;
  if (before.has_value() == after.has_value() && before.value_or("") == after.value_or("")) {
    return diff;
  }
  const auto before_lines = split_lines(before.value_or(""));
  const auto after_lines = split_lines(after.value_or(""));
  const std::vector<Op> ops =
      edit_ops(before_lines, after_lines, edit_marks(before_lines, after_lines));
  for (const Op& op : ops) {
    if (op.kind == OpKind::add) ++diff.added_lines;
    if (op.kind == OpKind::remove) ++diff.removed_lines;
  }
  diff.text = "--- " + (before ? "a/" + std::string(name) : std::string("/dev/null")) + "\n";
  diff.text += "+++ " + (after ? "b/" + std::string(name) : std::string("/dev/null")) + "\n";
  append_hunks(diff.text, ops);
  return diff;
}

}  // namespace cxa
