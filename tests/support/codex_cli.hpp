#pragma once

// The real Codex CLI as the client of what the assistant writes: the pinned
// release that scripts/bootstrap installs into tests/codex-cli (npm
// `@openai/codex`, exact version in its package.json), run in a temporary
// home against the in-process HTTPS fakes.
//
//   TempHome home;
//   FakeResponses fake;                       // POST /responses, SSE answer
//   ... write ~/.codex/config.toml with base_url = fake.base_url() ...
//   const CodexRun run = run_codex(home.home(), codex_exec_args(workdir, "say hi"));
//   EXPECT_EQ(run.exit_code, 0) << run.err;
//   EXPECT_EQ(run.agent_messages(), std::vector<std::string>{fake.answer()});
//   EXPECT_EQ(run.warnings(), std::vector<std::string>{});

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "support/test_context.hpp"

namespace cxa::test {

// Where the Codex under test is: $CXA_CODEX_CLI when set, else the pinned
// one (CXA_CODEX_CLI from CMake: tests/codex-cli/node_modules/.bin/codex).
std::filesystem::path codex_cli_path();

// The release of the Codex under test ("0.177.3"), as its --version says;
// empty when it cannot be run.
std::string codex_cli_version();

// Success when the pinned Codex is there and executable; otherwise a failure
// naming the path and how to install it. A test that needs Codex asserts
// this instead of skipping: a missing client must not pass as a green run.
::testing::AssertionResult codex_cli_installed();

// The events of `codex exec --json` (one JSON object per stdout line).
struct CodexEvents {
  std::vector<Json> events;  // in order; lines that are not JSON objects are left out

  // The `item` of every "item.completed" event whose item type is `type`.
  [[nodiscard]] std::vector<Json> completed_items(std::string_view type) const;
  // The messages of the "error" items Codex reports before and during a
  // turn: its start-up warnings ("Codex is ignoring 1 unrecognized
  // configuration setting …", "Model metadata for `m` not found …"). Codex
  // may repeat one; they are kept as reported.
  [[nodiscard]] std::vector<std::string> warnings() const;
  // The text of every "agent_message" item: the model's answers.
  [[nodiscard]] std::vector<std::string> agent_messages() const;
  // The messages of "error" and "turn.failed" events (a turn that failed).
  [[nodiscard]] std::vector<std::string> failures() const;
};

CodexEvents parse_codex_events(std::string_view jsonl);

// One run of the Codex CLI.
struct CodexRun {
  int exit_code = -1;  // -1 when killed by a signal or the time-out
  bool timed_out = false;
  std::string out;
  std::string err;

  [[nodiscard]] CodexEvents events() const { return parse_codex_events(out); }
  [[nodiscard]] std::vector<std::string> warnings() const { return events().warnings(); }
  [[nodiscard]] std::vector<std::string> agent_messages() const {
    return events().agent_messages();
  }
};

// Runs the pinned Codex with `args` in a clean environment: only PATH is kept
// from this process; HOME = `home` (so the Codex home is <home>/.codex, no
// CODEX_HOME), no proxy variables, NO_PROXY=127.0.0.1,localhost, no
// RUST_BACKTRACE, SSL_CERT_FILE and CODEX_CA_CERTIFICATE = the test CA's PEM
// file; then `extra_env` applied (a value sets, nullopt removes). Standard
// input is /dev/null. Codex runs in a process group of its own (its npm
// launcher starts the native binary as a child); the whole group is killed
// after `timeout`, so a hang fails the test instead of stalling the run.
// When the pinned Codex is missing, the test fails and nothing is run.
CodexRun run_codex(const std::filesystem::path& home, const std::vector<std::string>& args,
                   const EnvChanges& extra_env = {},
                   std::chrono::seconds timeout = std::chrono::seconds(60));

// `exec --ephemeral --json --skip-git-repo-check -C <workdir> <prompt>`: one
// turn, no session file, events as JSONL on stdout.
std::vector<std::string> codex_exec_args(const std::filesystem::path& workdir,
                                         const std::string& prompt);

}  // namespace cxa::test
