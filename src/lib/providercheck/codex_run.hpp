#pragma once

// The live test run by the installed Codex itself: one `codex exec` turn on
// the active line, in an empty temporary folder that is removed after, with
// no session kept. Its JSON events give the answer or the error, which goes
// through the live test's diagnosis table. The run is bounded by the live
// test's limits: Codex's own stream idle limit for the line is set to
// Settings::live_test_idle (no retries), so a stream that stalls after its
// head is reported by Codex as such; the whole run ends after
// Settings::live_test_total; a run whose Codex starts waiting for the
// network is ended at once. What the run leaves in the Codex home for its
// thread (shell_snapshots/<thread>.<n>.sh, also after a failed turn) is
// removed; files that were there before the run are not touched.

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
  // The path Codex takes to the line: "直连" or "经由代理 …（来自 …）".
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::string route{};
};

CXA_JSON_ANSWER_DECLARE(CodexRunResult);

// `exec --ephemeral --json --skip-git-repo-check --sandbox read-only -C
// <workdir>`, then for a provider id Codex can name in a `-c` path (letters,
// digits, "_" and "-") `-c model_providers.<id>.stream_idle_timeout_ms=<idle>`
// with request_max_retries and stream_max_retries 0, then the prompt.
std::vector<std::string> codex_run_arguments(const std::filesystem::path& workdir,
                                             std::string_view provider_id = {},
                                             std::chrono::milliseconds idle = {});

// What one turn's JSONL said: the last agent message, and the last failure
// ("error" or "turn.failed" event). Lines that are not JSON are skipped.
struct CodexRunReading {
  std::optional<std::string> answer;
  std::optional<std::string> failure;
  std::optional<std::string> thread_id;  // from "thread.started"
};
CodexRunReading read_codex_events(std::string_view jsonl);

// Whether Codex has said it cannot reach the line and is waiting for the
// network ("Reconnecting… waiting for network"): it would retry for minutes.
bool codex_waits_for_network(std::string_view jsonl);

// Codex's failure words as the live test's outcome: "unexpected status 401
// Unauthorized: <body>" gives the status and the body; a stream cut or
// idle, a connection or TLS failure give the matching transport facts;
// anything else is an error body of its own.
ProbeOutcome outcome_of_codex_failure(std::string_view message);

// Runs the turn with the Codex detection finds (codex_missing without one).
Task<Result<CodexRunResult>> run_codex_live_test(Context& ctx);

}  // namespace cxa::providercheck
