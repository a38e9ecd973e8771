/*
 * Checks how an error reported by the page ends up in the log. The table fixes the text of a
 * single line, and the last test sends two reports through report_page_error and reads the log
 * file back.
 */
#include "app/page_error_log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "install/workspace.hpp"
#include "support/test_context.hpp"

namespace cxa::app {
namespace {

// A file that cannot be opened reads as an empty string, so a missing log fails the searches
// below.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LineCase {
  const char* name;
  std::string part;
  std::string message;
  std::string expected;
};

class PageErrorLine : public testing::TestWithParam<LineCase> {};

TEST_P(PageErrorLine, KeepsEachReportOnOneShortLine) {
  EXPECT_EQ(page_error_line(GetParam().part, GetParam().message), GetParam().expected);
}

// Each line-break character becomes one space, so "\r\n" leaves two. The limits are 2000
// characters for the message and 80 for the part, brackets not counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageErrorLine,
    testing::Values(
        LineCase{"plain", "backups", "TypeError: x is null", "[backups] TypeError: x is null"},
        // A stack's line breaks would start lines the log reader takes for new entries.
        LineCase{"line_breaks_folded", "balance", "a\nb\r\nc", "[balance] a b  c"},
        LineCase{"long_message_cut", "p", std::string(2500, 'x'), "[p] " + std::string(2000, 'x')},
        LineCase{"long_part_cut", std::string(100, 'q'), "m", "[" + std::string(80, 'q') + "] m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageErrorLog, AppendsRedactedReportsToTheLogsFolder) {
  test::TestContext t("https://127.0.0.1:1");
  ASSERT_TRUE(report_page_error(t.ctx, "balance", "first"));
  ASSERT_TRUE(report_page_error(t.ctx, "backups", "key sk-0123456789abcdefghij leaked"));

  const auto workspace = install::install_workspace(t.ctx);
  ASSERT_TRUE(workspace);
  const std::string text = read_all(workspace->logs_dir / kPageErrorLogName);
  EXPECT_NE(text.find("[balance] first\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[backups] key [已脱敏] leaked\n"), std::string::npos) << text;
  // Searches for a piece of the key, so a key that was only partly masked would fail too.
  EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos) << text;
  // The first report is still there and comes first: the second was appended.
  EXPECT_LT(text.find("[balance]"), text.find("[backups]"));
}

}  // namespace
}  // namespace cxa::app
