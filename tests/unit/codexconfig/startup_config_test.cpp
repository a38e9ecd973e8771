/*
 * Hand-built process results and probe readings stand in for a Codex run and go through the code
 * that turns Codex's output into a verdict. Two tests cover the reading of raw output, from a
 * configuration load and from a model listing, and the last covers the judgement made from
 * readings already taken. The load and judgement cases sit in tables, with the row's name printed
 * on a failure.
 */
#include "codexconfig/startup_config.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "codexconfig/codex_verdict.hpp"

namespace cxa::codexconfig {
namespace {

using platform::ProcessOutput;

// A refusal as `codex app-server --print-startup-config` prints it (0.177.3).
std::string refusal_json(std::string_view file, int line, std::string_view detail) {
  // An empty `file` stands for a refusal that names no file: path, line and column then all become
  // JSON null and the `line` argument is ignored. With a file, the column is fixed at 1.
  Json data = {{"reason", "configLoad"},
               {"filePath", file.empty() ? Json(nullptr) : Json(file)},
               {"line", file.empty() ? Json(nullptr) : Json(line)},
               {"column", file.empty() ? Json(nullptr) : Json(1)},
               {"detail", detail}};
  // The detail appears twice, bare in `data` and behind a prefix in `message`. The expected texts
  // below lack that prefix, so a reader that passed `message` on as it stands would fail the
  // cases.
  return Json{{"error",
               {{"code", -32600},
                {"data", data},
                {"message", "failed to load configuration: " + std::string(detail)}}}}
             .dump() +
         "\n";
}

struct StartupCase {
  std::string name;
  Result<ProcessOutput> run;
  StartupOutcome outcome;
  std::string message;
  std::optional<int> line;
  // Set only for a refusal about an unknown field; the masking row has a line but must give no
  // key.
  std::optional<std::string> unknown_key;
};

// Neither the exit status nor the presence of JSON decides alone. Status 0 with `hello` is
// unsupported, not loaded, and status 1 with an error object lacking `data` gives no verdict, not
// a refusal. Both rows with status -1 have no output, so `timed_out` is what separates their
// messages.
TEST(StartupConfig, EachAnswerOfTheLoadIsRead) {
  const std::string file = "/home/u/.codex/config.toml";
  const std::vector<StartupCase> cases = {
      {"loads",
       ProcessOutput{.exit_status = 0,
                     .out = R"({"appServerVersion":"0.177.3","configRequirements":{}})"
                            "\n"},
       StartupOutcome::loaded, "", std::nullopt, std::nullopt},
      {"a strict load names the key it would ignore, with its line",
       ProcessOutput{.exit_status = 1,
                     .out = refusal_json(file, 8,
                                         file + ":8:1: unknown configuration field "
                                                "`model_providers.relay.bogus_key`")},
       StartupOutcome::refused,
       "config.toml 第 8 行：unknown configuration field `model_providers.relay.bogus_key`", 8,
       "model_providers.relay.bogus_key"},
      {"a refusal that names no file",
       ProcessOutput{.exit_status = 1,
                     .out = refusal_json("", 0,
                                         "legacy `profile = \"work\"` config is no longer "
                                         "supported; use `--profile work` with "
                                         "`work.config.toml` instead")},
       StartupOutcome::refused,
       "legacy `profile = \"work\"` config is no longer supported; use `--profile work` with "
       "`work.config.toml` instead",
       std::nullopt, std::nullopt},
      {"a token quoted in Codex's words is masked",
       ProcessOutput{.exit_status = 1,
                     .out = refusal_json(
                         file, 3, file + ":3:1: invalid value `sk-abcdefghijklmnopqrstuvwxyz`")},
       StartupOutcome::refused, "config.toml 第 3 行：invalid value `sk-…wxyz`", 3, std::nullopt},
      {"an older Codex without the option",
       ProcessOutput{.exit_status = 2,
                     .err = "error: unexpected argument '--print-startup-config' found\n"},
       StartupOutcome::unsupported, "", std::nullopt, std::nullopt},
      {"an older Codex that takes the options for something else",
       ProcessOutput{.exit_status = 0, .out = "hello\n"}, StartupOutcome::unsupported, "",
       std::nullopt, std::nullopt},
      {"JSON in a form not known here",
       ProcessOutput{.exit_status = 1, .out = R"({"error":{"code":-1,"message":"busy"}})"},
       StartupOutcome::no_verdict, "Codex 的回答无法识别，没有给出结论。", std::nullopt,
       std::nullopt},
      {"timed out", ProcessOutput{.exit_status = -1, .timed_out = true}, StartupOutcome::no_verdict,
       "Codex 在 5 秒内没有加载完配置，没有给出结论。", std::nullopt, std::nullopt},
      {"killed by a signal", ProcessOutput{.exit_status = -1}, StartupOutcome::no_verdict,
       "Codex 在加载配置时意外退出，没有给出结论。", std::nullopt, std::nullopt},
  };
  for (const StartupCase& c : cases) {
    const StartupReading reading =
        read_startup_config_run(c.run, {"sk-abcdefghijklmnopqrstuvwxyz"});
    EXPECT_EQ(reading.outcome, c.outcome) << c.name;
    EXPECT_EQ(reading.message, c.message) << c.name;
    EXPECT_EQ(reading.line, c.line) << c.name;
    EXPECT_EQ(reading.unknown_key, c.unknown_key) << c.name;
  }
}

TEST(StartupConfig, TheEffectiveCatalogueGivesItsSlugsOrNothing) {
  // The third entry has no slug and is skipped without spoiling the list; the other two keep their
  // order.
  const Result<ProcessOutput> listed =
      ProcessOutput{.exit_status = 0,
                    .out = R"({"models":[{"slug":"gpt-5.5","base_instructions":"…"},)"
                           R"({"slug":"codex-auto-review"},{"display_name":"no slug"}]})"};
  EXPECT_EQ(read_debug_models_run(listed),
            (std::vector<std::string>{"gpt-5.5", "codex-auto-review"}));
  // A failed listing gives nullopt and not an empty list, so it cannot be mistaken for a catalogue
  // without models.
  const Result<ProcessOutput> refused =
      ProcessOutput{.exit_status = 1, .err = "Error: No such file or directory (os error 2)\n"};
  EXPECT_EQ(read_debug_models_run(refused), std::nullopt);
  const Result<ProcessOutput> not_run = fail(AppError::file_from_errno(ENOENT, "codex"));
  EXPECT_EQ(read_debug_models_run(not_run), std::nullopt);
}

// `accepted` has no expected field here: the loop takes it from the input, since the judgement has
// to pass it on unchanged.
struct JudgeCase {
  std::string name;
  VerdictInput input;
  VerdictStatus status;
  std::vector<std::string> warnings;
};

// Accepted, accepted with the warnings Codex would give on every start or
// turn, refused, or no verdict: a refusal or no verdict carries no warnings.
TEST(CodexJudgement, TheVerdictSaysWhetherCodexStartsAndWhatItWouldWarnAbout) {
  const ProbeReading loads{.accepted = true, .message = {}, .ignored_keys = {}};
  const ProbeReading refuses{.accepted = false, .message = "bad", .ignored_keys = {}};
  const ProbeReading silent{.accepted = std::nullopt, .message = "timeout", .ignored_keys = {}};
  // The refused row names a model without metadata on purpose: the warning it would give on a load
  // must vanish. A line number appears in the text only when `ignored_key_line` is given.
  const std::vector<JudgeCase> cases = {
      {"loads quietly", {.reading = loads}, VerdictStatus::accepted, {}},
      {"a key it ignores, on its line",
       {.reading = loads, .ignored_key = "preferred_auth_method", .ignored_key_line = 3},
       VerdictStatus::warnings,
       {"Codex 会忽略设置 `preferred_auth_method`（config.toml 第 3 行），每次启动都会提示。"}},
      {"a model the catalogue lacks",
       {.reading = loads, .model_without_metadata = "relay-model"},
       VerdictStatus::warnings,
       {"Codex 没有模型 relay-model 的信息，将按通用设置运行，每次启动都会提示。"}},
      {"an older Codex's ignored keys, without lines",
       {.reading = {.accepted = true, .message = {}, .ignored_keys = {"foo"}}},
       VerdictStatus::warnings,
       {"Codex 会忽略设置 `foo`，每次启动都会提示。"}},
      {"refused", {.reading = refuses, .model_without_metadata = "m"}, VerdictStatus::refused, {}},
      {"no verdict", {.reading = silent}, VerdictStatus::unknown, {}},
  };
  for (const JudgeCase& c : cases) {
    const CodexJudgement judgement = judge(c.input);
    EXPECT_EQ(judgement.verification.status, c.status) << c.name;
    EXPECT_EQ(judgement.verification.warnings, c.warnings) << c.name;
    EXPECT_EQ(judgement.verification.accepted, c.input.reading.accepted) << c.name;
  }
  // Besides the warning text, the key and its line must come out as data: `x.y` maps to 9. `at`
  // throws when the entry is absent, which fails the test.
  const CodexJudgement ignored =
      judge({.reading = loads, .ignored_key = "x.y", .ignored_key_line = 9});
  EXPECT_EQ(ignored.ignored_keys, std::vector<std::string>{"x.y"});
  EXPECT_EQ(ignored.ignored_key_lines.at("x.y"), 9);
}

}  // namespace
}  // namespace cxa::codexconfig
