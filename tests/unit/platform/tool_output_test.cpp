/*
 * Checks two readers of a child process's output, trimmed_output and first_output_line, against
 * one table of ready-made results, so no process is started. Both read the same row in one test
 * body, which makes a row's two expectations show exactly where the readers part.
 */
#include "platform/tool_output.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cxa::platform {
namespace {

// The fixed text on standard error makes a row fail if a reader ever mixes that stream into its
// answer.
Result<ProcessOutput> exited(int status, std::string out, bool timed_out = false) {
  return ProcessOutput{.exit_status = status,
                       .timed_out = timed_out,
                       .out = std::move(out),
                       .err = "noise on standard error\n"};
}

Result<ProcessOutput> not_started() {
  return fail(AppError::file_from_errno(ENOENT, "/nowhere/tool"));
}

struct OutputCase {
  const char* name;
  Result<ProcessOutput> run;
  std::optional<std::string> trimmed;     // trimmed_output (exit status ignored)
  std::optional<std::string> first_line;  // first_output_line (needs status 0)
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class ToolOutputTest : public testing::TestWithParam<OutputCase> {};

TEST_P(ToolOutputTest, ReadsOutputAsTheDetectorsNeedIt) {
  EXPECT_EQ(trimmed_output(GetParam().run), GetParam().trimmed);
  EXPECT_EQ(first_output_line(GetParam().run), GetParam().first_line);
}

// Status 1 still gives trimmed text but no first line. The first line is taken before leading
// blank lines are dropped: "\n/b/codex\n" trims to "/b/codex" yet has no first line. The two
// killed rows differ only in timed_out, and that flag alone makes trimmed_output discard "codex
// 0.1".
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolOutputTest,
    testing::Values(
        OutputCase{"plain", exited(0, "/usr/local/bin/codex\n"), "/usr/local/bin/codex",
                   "/usr/local/bin/codex"},
        OutputCase{"several_lines_failing_status", exited(1, "  codex-cli 1.2.3\nbuild abc\n\n"),
                   "codex-cli 1.2.3\nbuild abc", std::nullopt},
        OutputCase{"several_lines", exited(0, "/a/codex\r\n/b/codex\n"), "/a/codex\r\n/b/codex",
                   "/a/codex"},
        OutputCase{"empty_first_line", exited(0, "\n/b/codex\n"), "/b/codex", std::nullopt},
        OutputCase{"white_space_only", exited(0, " \n\t\n"), std::nullopt, std::nullopt},
        OutputCase{"nothing", exited(0, ""), std::nullopt, std::nullopt},
        OutputCase{"invalid_utf8", exited(0, "/opt/\xff/codex\n"), std::nullopt, std::nullopt},
        OutputCase{"killed_at_bound", exited(-1, "codex 0.1\n", true), std::nullopt, std::nullopt},
        OutputCase{"killed_by_signal", exited(-1, "codex 0.1\n"), "codex 0.1", std::nullopt},
        OutputCase{"not_started", not_started(), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::platform
