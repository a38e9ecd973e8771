#pragma once

// The live test run by the installed Codex itself: one `codex exec` turn on
// the active line, in an empty temporary folder that is removed after, with
// no session kept. Its JSON events give the answer or the error, which goes
// through the live test's diagnosis table.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "providercheck/diagnosis.hpp"
#include "runtime/context.hpp"

namespace cxa::providercheck {

inline constexpr std::chrono::seconds kCodexRunTimeout{90};
inline constexpr const char* kCodexRunPrompt =
    "This is a connection check. Reply with exactly one word: ok. Do not run any command.";

struct CodexRunResult {
  bool ok = false;
  std::string provider;
  std::string model;
  std::string base_url;
  std::string codex_path;
  std::optional<std::string> answer;  // the model's words, redacted and short
  std::int64_t total_ms = 0;
  std::optional<Diagnosis> diagnosis;  // none when ok
  std::optional<std::string> detail;   // Codex's words, redacted and short
};

CXA_JSON_ANSWER_DECLARE(CodexRunResult);

// `exec --ephemeral --json --skip-git-repo-check --sandbox read-only -C
// <workdir> <prompt>`.
std::vector<std::string> codex_run_arguments(const std::filesystem::path& workdir);

// What one turn's JSONL said: the last agent message, and the last failure
// ("error" or "turn.failed" event). Lines that are not JSON are skipped.
struct CodexRunReading {
  std::optional<std::string> answer;
  std::optional<std::string> failure;
};
CodexRunReading read_codex_events(std::string_view jsonl);

// Codex's failure words as the live test's outcome: "unexpected status 401
// Unauthorized: <body>" gives the status and the body; a stream cut or
// idle, a connection or TLS failure give the matching transport facts;
// anything else is an error body of its own.
ProbeOutcome outcome_of_codex_failure(std::string_view message);

// Runs the turn with the Codex detection finds (codex_missing without one).
Task<Result<CodexRunResult>> run_codex_live_test(Context& ctx);

}  // namespace cxa::providercheck
