#include "codexconfig/codex_verdict.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace cxa::codexconfig {
namespace {

using platform::ProcessOutput;

constexpr std::string_view kAliasWarning =
    "WARNING: proceeding, even though we could not create PATH aliases: Refusing to create "
    "helper binaries under temporary dir \"/tmp\" (codex_home: "
    "AbsolutePathBuf(\"/tmp/h/.codex\"))\n";

std::string refusal(std::string_view cause, bool backtrace = false) {
  std::string err(kAliasWarning);
  err += "Error: failed to load configuration\n\nCaused by:\n    ";
  err += cause;
  err += "\n";
  if (backtrace) err += "\nStack backtrace:\n   0: <unknown>\n   1: <unknown>\n";
  return err;
}

struct RunCase {
  std::string name;
  Result<ProcessOutput> run;
  std::optional<bool> accepted;
  std::string message;
};

// Runs as Codex 0.169 ends them (the texts are its own), and the ways a
// run can fail to give a verdict.
TEST(CodexVerdict, EachWayARunEndsGivesItsVerdictAndWords) {
  const std::vector<RunCase> cases = {
      {"loads",
       ProcessOutput{
           .exit_status = 0, .out = "apps  stable  true\n", .err = std::string(kAliasWarning)},
       true, ""},
      {"refuses, in its own words",
       ProcessOutput{
           .exit_status = 1,
           .err = refusal(
               "approval_policy = \"untrusted\" is no longer supported; remove this setting")},
       false, "approval_policy = \"untrusted\" is no longer supported; remove this setting"},
      {"a backtrace is no part of the reason",
       ProcessOutput{.exit_status = 1, .err = refusal("unknown variant `completions`", true)},
       false, "unknown variant `completions`"},
      {"a chain of causes on one line",
       ProcessOutput{.exit_status = 1,
                     .err =
                         "Error: failed to load configuration\n\nCaused by:\n    0: outer\n    1: "
                         "inner\n"},
       false, "0: outer 1: inner"},
      {"an error without causes",
       ProcessOutput{.exit_status = 1, .err = "Error: cannot create the Codex home\n"}, false,
       "cannot create the Codex home"},
      {"an exit without words", ProcessOutput{.exit_status = 3, .err = std::string(kAliasWarning)},
       false, "Codex 退出时没有说明原因（退出码 3）。"},
      {"too old for the subcommand",
       ProcessOutput{
           .exit_status = 2,
           .err = "error: unrecognized subcommand 'features'\n\nUsage: codex [OPTIONS]\n"},
       std::nullopt, "这个版本的 Codex 不能只加载配置而不运行，无法确认它能否加载此配置。"},
      {"killed at the time limit", ProcessOutput{.exit_status = -1, .timed_out = true},
       std::nullopt, "Codex 在 5 秒内没有加载完配置，没有给出结论。"},
      {"died from a signal", ProcessOutput{.exit_status = -1}, std::nullopt,
       "Codex 在加载配置时意外退出，没有给出结论。"},
  };
  for (const RunCase& c : cases) {
    const ProbeReading reading = read_probe_run(c.run, {});
    EXPECT_EQ(reading.accepted, c.accepted) << c.name;
    EXPECT_EQ(reading.message, c.message) << c.name;
  }
  const ProbeReading not_started =
      read_probe_run(fail(AppError::file_from_errno(EACCES, "/opt/codex")), {});
  EXPECT_EQ(not_started.accepted, std::nullopt);
  EXPECT_TRUE(not_started.message.starts_with("无法运行 Codex：")) << not_started.message;
}

// Codex quotes the line it could not read: the file's tokens are masked
// there, token-like words are redacted, and the words are cut to 300
// characters on whole characters.
TEST(CodexVerdict, ItsWordsCarryNoSecretAndAreCut) {
  const std::string token = "sk-live-0123456789abcdefghij";
  const ProbeReading quoted = read_probe_run(
      ProcessOutput{.exit_status = 1,
                    .err = refusal("TOML parse error at line 3: experimental_bearer_token = \"" +
                                   token + "\" = 1")},
      {token});
  EXPECT_EQ(quoted.accepted, false);
  EXPECT_EQ(quoted.message.find(token), std::string::npos) << quoted.message;
  EXPECT_NE(quoted.message.find("TOML parse error at line 3"), std::string::npos);

  std::string long_cause;
  for (int i = 0; i < 200; ++i) long_cause += "配置 ";
  const ProbeReading cut =
      read_probe_run(ProcessOutput{.exit_status = 1, .err = refusal(long_cause)}, {});
  std::size_t characters = 0;
  for (const char c : cut.message) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  EXPECT_EQ(characters, 300u);
}

TEST(CodexVerdict, IgnoredKeysAreReadFromItsWarnings) {
  const std::string warning =
      "Codex is ignoring 2 unrecognized configuration settings. Check for typos or deprecated "
      "settings.\n  user (/h/.codex/config.toml): `foo` is ignored.\n  user "
      "(/h/.codex/config.toml): `preferred_auth_method` is ignored.\n  user (/h/x): `foo` is "
      "ignored.\n";
  EXPECT_EQ(ignored_keys_in(warning), (std::vector<std::string>{"foo", "preferred_auth_method"}));
  EXPECT_EQ(ignored_keys_in("`` is ignored. nothing `here"), std::vector<std::string>{});
  const ProbeReading reading =
      read_probe_run(ProcessOutput{.exit_status = 0, .out = "", .err = warning}, {});
  EXPECT_EQ(reading.accepted, true);
  EXPECT_EQ(reading.ignored_keys, (std::vector<std::string>{"foo", "preferred_auth_method"}));
}

TEST(CodexVerdict, TheVersionNumberIsTakenFromWhatVersionPrinted) {
  EXPECT_EQ(codex_version_number("codex-cli 0.169.0\n"), "0.169.0");
  EXPECT_EQ(codex_version_number("codex 0.2.0"), "0.2.0");
  EXPECT_EQ(codex_version_number("  26.707 (build 5)  "), "26.707 (build 5)");
}

}  // namespace
}  // namespace cxa::codexconfig
