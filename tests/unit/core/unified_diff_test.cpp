#include "core/unified_diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/diff_apply.hpp"

namespace cxa {
namespace {

using test::apply_unified_diff;

const std::string kHeaders = "--- a/f\n+++ b/f\n";

struct DiffCase {
  const char* name;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::string expected;  // as `diff -u` prints it
  int added;
  int removed;
};

TEST(UnifiedDiff, PrintsWhatDiffDashUPrints) {
  const std::vector<DiffCase> cases = {
      {"same text", "a\nb\n", "a\nb\n", "", 0, 0},
      {"insert at the start", "b\nc\nd\ne\n", "a\nb\nc\nd\ne\n",
       kHeaders + "@@ -1,3 +1,4 @@\n+a\n b\n c\n d\n", 1, 0},
      {"insert at the end", "a\nb\nc\nd\n", "a\nb\nc\nd\ne\n",
       kHeaders + "@@ -2,3 +2,4 @@\n b\n c\n d\n+e\n", 1, 0},
      {"change in the middle", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n",
       kHeaders + "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n", 1, 1},
      {"changes six lines apart share a hunk", "x\n1\n2\n3\n4\n5\n6\ny\n",
       "X\n1\n2\n3\n4\n5\n6\nY\n",
       kHeaders + "@@ -1,8 +1,8 @@\n-x\n+X\n 1\n 2\n 3\n 4\n 5\n 6\n-y\n+Y\n", 2, 2},
      {"changes seven lines apart get a hunk each", "x\n1\n2\n3\n4\n5\n6\n7\ny\n",
       "X\n1\n2\n3\n4\n5\n6\n7\nY\n",
       kHeaders + "@@ -1,4 +1,4 @@\n-x\n+X\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-y\n+Y\n", 2,
       2},
      {"CRLF lines keep their carriage returns", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n",
       kHeaders + "@@ -1,3 +1,3 @@\n a\r\n-b\r\n+B\r\n c\r\n", 1, 1},
      {"a line end added to the last line", "a\nb", "a\nb\n",
       kHeaders + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n", 1, 1},
      {"both last lines without a line end", "a\nb", "a\nc",
       kHeaders + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
                  "\\ No newline at end of file\n",
       1, 1},
      {"a file that did not exist", std::nullopt, "x = 1\ny = 2\n",
       "--- /dev/null\n+++ b/f\n@@ -0,0 +1,2 @@\n+x = 1\n+y = 2\n", 2, 0},
      {"a file that is removed", "x = 1\n", std::nullopt,
       "--- a/f\n+++ /dev/null\n@@ -1 +0,0 @@\n-x = 1\n", 0, 1},
      {"an empty file made", std::nullopt, "", "--- /dev/null\n+++ b/f\n", 0, 0},
      {"neither side exists", std::nullopt, std::nullopt, "", 0, 0},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UnifiedDiff diff = unified_diff(c.before, c.after, "f");
    EXPECT_EQ(diff.text, c.expected);
    EXPECT_EQ(diff.added_lines, c.added);
    EXPECT_EQ(diff.removed_lines, c.removed);
    if (!diff.text.empty()) {
      EXPECT_EQ(apply_unified_diff(c.before.value_or(""), diff.text), c.after.value_or(""));
    }
  }
}

// Random texts over a few distinct lines, so that lines repeat and the edit
// script has real choices to make.
std::string random_text(std::mt19937& random, int max_lines) {
  const std::vector<std::string> pool = {"a\n", "b\n", "c\n", "[t]\n", "x = 1\n", "\n", "a\r\n"};
  std::string text;
  const int lines = std::uniform_int_distribution<int>(0, max_lines)(random);
  for (int i = 0; i < lines; ++i) {
    text += pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
  }
  if (!text.empty() && std::uniform_int_distribution<int>(0, 3)(random) == 0) text.pop_back();
  return text;
}

// The length of the longest common subsequence of the two texts' lines.
std::size_t common_lines(const std::string& before, const std::string& after) {
  const auto a = test::split_lines(before);
  const auto b = test::split_lines(after);
  std::vector<std::vector<std::size_t>> table(a.size() + 1,
                                              std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      table[i][j] =
          a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    }
  }
  return table[0][0];
}

TEST(UnifiedDiff, AppliedToTheBeforeSideItGivesTheAfterSide) {
  std::mt19937 random(1316);
  for (int i = 0; i < 2000; ++i) {
    const std::string before = random_text(random, 30);
    const std::string after = random_text(random, 30);
    const UnifiedDiff diff = unified_diff(before, after, "f");
    ASSERT_EQ(apply_unified_diff(before, diff.text), after) << diff.text;
    // The counts are the diff's own "+" and "-" lines.
    int plus = 0;
    int minus = 0;
    for (const std::string& line : test::split_lines(diff.text)) {
      if (line.starts_with("+") && !line.starts_with("+++ ")) ++plus;
      if (line.starts_with("-") && !line.starts_with("--- ")) ++minus;
    }
    EXPECT_EQ(diff.added_lines, plus);
    EXPECT_EQ(diff.removed_lines, minus);
    // And the script is a shortest one: every common line kept.
    const std::size_t common = common_lines(before, after);
    EXPECT_EQ(static_cast<std::size_t>(diff.removed_lines),
              test::split_lines(before).size() - common);
    EXPECT_EQ(static_cast<std::size_t>(diff.added_lines), test::split_lines(after).size() - common);
  }
}

TEST(UnifiedDiff, LargeFilesStayCorrectWhetherNearlyEqualOrUnrelated) {
  // About 1 MiB each: a few scattered edits give small hunks; unrelated
  // texts fall back to removing and adding the differing middle.
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "line_" + std::to_string(i) + " = \"value\"\n";
  std::string edited = big;
  for (const std::string& old_line : {std::string("line_100 "), std::string("line_39000 ")}) {
    edited.insert(edited.find(old_line), "inserted = true\n");
  }
  const UnifiedDiff near = unified_diff(big, edited, "f");
  EXPECT_EQ(near.added_lines, 2);
  EXPECT_EQ(near.removed_lines, 0);
  EXPECT_EQ(apply_unified_diff(big, near.text), edited);

  std::string other;
  for (int i = 0; i < 40000; ++i) other += "other_" + std::to_string(i) + " = 1\n";
  const UnifiedDiff unrelated = unified_diff(big, other, "f");
  EXPECT_EQ(unrelated.added_lines, 40000);
  EXPECT_EQ(unrelated.removed_lines, 40000);
  EXPECT_EQ(apply_unified_diff(big, unrelated.text), other);
}

}  // namespace
}  // namespace cxa
