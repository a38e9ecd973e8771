/*
 * Checks what the user is told before a configuration change is written: which sessions a change
 * of provider hides or brings back, and the one-sentence summary of the whole plan. The switch is
 * worked out from the texts before and after, with the session counts supplied by a callback. The
 * summary then combines that switch with the plan's own words and the findings that remain.
 */
#include "codexconfig/session_switch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codexconfig/config_preview.hpp"

namespace cxa::codexconfig {
namespace {

// The last entry names no provider, so its 3 sessions are what a move away from openai hides.
// "other" has no entry and stands for a line with zero sessions.
SessionList sessions(bool complete = true) {
  return SessionList{.sessions = {{.provider = "newapi", .count = 2, .newest = "2026-12-02"},
                                  {.provider = "deepseek", .count = 12, .newest = "2026-12-01"},
                                  {.provider = std::nullopt, .count = 3, .newest = "2025-01-01"}},
                     .complete = complete};
}

struct SwitchCase {
  std::string name;
  std::optional<std::string> before;
  std::optional<std::string> after;
  bool complete;
  // Also decides whether a switch is expected at all: zero is a switch that hides nothing, which
  // has a message of its own.
  std::optional<int> hidden;  // none: no switch
  int shown;
  std::string message;
};

// A switch hides the old line's sessions from Codex's lists and shows the
// new line's; a session that names no provider is filed under Codex's
// default; the sessions are counted only when the provider changes.
TEST(SessionSwitch, ASwitchSaysWhatItHidesAndShows) {
  // For deepseek to newapi the lookup gives 12 hidden and 2 shown. A missing file counts as
  // openai, but a text that does not parse gives no switch, even when the new text is valid.
  const std::vector<SwitchCase> cases = {
      {"deepseek to the relay", "model_provider = \"deepseek\"\n", "model_provider = \"newapi\"\n",
       true, 12, 2,
       "切换后，Codex 的会话列表（桌面应用和 resume --last）将不再显示 deepseek 线路的 12 "
       "个会话；切换回 deepseek 即可再次看到它们。newapi 线路的 2 个会话会重新出现。"},
      {"a count a bound cut says at least", "model_provider = \"deepseek\"\n",
       "model_provider = \"newapi\"\n", false, 12, 2,
       "切换后，Codex 的会话列表（桌面应用和 resume --last）将不再显示 deepseek 线路的 至少 12 "
       "个会话；切换回 deepseek 即可再次看到它们。newapi 线路的 至少 2 个会话会重新出现。"},
      {"from no file: Codex's default line", std::nullopt, "model_provider = \"deepseek\"\n", true,
       3, 12,
       "切换后，Codex 的会话列表（桌面应用和 resume --last）将不再显示 openai 线路的 3 "
       "个会话；切换回 openai 即可再次看到它们。deepseek 线路的 12 个会话会重新出现。"},
      {"a line without sessions hides none", "model_provider = \"other\"\n",
       "model_provider = \"deepseek\"\n", true, 0, 12,
       "这次切换不会隐藏任何会话。deepseek 线路的 12 个会话会重新出现。"},
      {"the same line", "model_provider = \"deepseek\"\nmodel = \"a\"\n",
       "model_provider = \"deepseek\"\nmodel = \"b\"\n", true, std::nullopt, 0, ""},
      {"text that is not TOML names no line", "model_provider = \n",
       "model_provider = \"openai\"\n", true, std::nullopt, 0, ""},
  };
  for (const SwitchCase& c : cases) {
    int counted = 0;
    // Counts its own calls, so the test can tell that the sessions were not looked up when the
    // provider stayed the same.
    const auto change = session_switch_of(c.before, c.after, [&] {
      ++counted;
      return sessions(c.complete);
    });
    // Stops at a mismatch, because the lines below read through change and c.hidden.
    ASSERT_EQ(change.has_value(), c.hidden.has_value()) << c.name;
    if (!change) {
      EXPECT_EQ(counted, 0) << c.name;
      continue;
    }
    EXPECT_EQ(change->hidden_sessions, *c.hidden) << c.name;
    EXPECT_EQ(change->shown_sessions, c.shown) << c.name;
    EXPECT_EQ(change->complete, c.complete) << c.name;
    EXPECT_EQ(change->message, c.message) << c.name;
  }
}

// The preview's one sentence: the plan's words, the errors left, the
// sessions a switch hides, the backup.
TEST(PreviewSummary, OneSentenceSaysTheChangeBeforeAnyDiff) {
  // Takes the provider names directly, where session_switch_of reads them from configuration text.
  const auto change = session_switch("deepseek", "newapi", sessions());
  // The sessions that reappear are not mentioned in the summary, and with no findings the clause
  // about errors is left out.
  EXPECT_EQ(preview_summary("将配置 NewAPI 中转（newapi）：模型 gpt-5.5", change, {}),
            "将配置 NewAPI 中转（newapi）：模型 gpt-5.5；Codex 的会话列表将隐藏 deepseek 线路的 12 "
            "个会话（切换回来即可再次看到）；写入前会先备份当前配置。");
  const std::vector<Finding> findings = {
      {.id = "x", .severity = Severity::error, .message = "m", .line = 1, .fixable = false},
      {.id = "y", .severity = Severity::warning, .message = "m", .line = 2, .fixable = false}};
  // Two findings give "1 个错误" because the warning is not counted. Without a switch the clause
  // about hidden sessions is missing, while the one about the backup still ends the sentence.
  EXPECT_EQ(
      preview_summary("将恢复备份 backup-1", std::nullopt, findings),
      "将恢复备份 backup-1；写入后配置中仍有 1 个错误，见下方检查结果；写入前会先备份当前配置。");
}

}  // namespace
}  // namespace cxa::codexconfig
