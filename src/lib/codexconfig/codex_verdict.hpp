#pragma once

// What the installed Codex says about the configuration: it is run so that
// it loads config.toml and the model catalogue and exits, and its exit and
// words are read here. Pure: the run itself is in codex_probe.hpp.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/startup_config.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"

namespace cxa::codexconfig {

// What a Codex said of the configuration, in one word: it loads it and says
// nothing more; it loads it but warns on every start or turn (`warnings`
// say which); it refuses to start; it gave no verdict.
enum class VerdictStatus { accepted, warnings, refused, unknown };
CXA_JSON_ENUM_DECLARE(VerdictStatus);  // "accepted", "warnings", "refused" or "unknown"

// The verdict of one Codex on the configuration as it is on disk.
struct CodexVerification {
  std::string codex_path;                    // display text
  std::optional<std::string> codex_version;  // "0.169.0"; none when it did not say
  // true: it loads the configuration; false: it refuses to start; none: it
  // gave no verdict (too old to have the subcommand, timed out, not run).
  std::optional<bool> accepted;
  // Codex's own reason for a refusal (redacted, at most 300 characters), or
  // why there is no verdict; empty when accepted.
  std::string message;
  VerdictStatus status = VerdictStatus::unknown;
  // What Codex would warn about on every start or turn with these files (in
  // Chinese, one sentence each); empty unless the status is `warnings`.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::vector<std::string> warnings = {};

  bool operator==(const CodexVerification&) const = default;
};

CXA_JSON_ANSWER_DECLARE(CodexVerification);

// How long Codex may take to load the configuration before it is killed.
inline constexpr std::chrono::seconds kCodexProbeTimeout{5};

// The arguments that make Codex load the configuration and exit, without a
// request or a file written.
std::vector<std::string> codex_probe_arguments();

// The version number in what "codex --version" printed ("codex-cli 0.169.0"
// gives "0.169.0"); the text as it is when it has no such form.
std::string codex_version_number(std::string_view version_output);

// What a run of the probe means. `secrets` are masked in Codex's words (the
// bearer tokens of the file it read, which a parse error may quote).
struct ProbeReading {
  std::optional<bool> accepted;
  std::string message;
  // The keys Codex said it ignores ("`preferred_auth_method` is ignored.").
  std::vector<std::string> ignored_keys;
};
ProbeReading read_probe_run(const Result<platform::ProcessOutput>& run,
                            const std::vector<std::string>& secrets);

// The keys named in Codex's "`KEY` is ignored." lines, in order, once each.
std::vector<std::string> ignored_keys_in(std::string_view output);

// What one Codex made of the configuration, for the answer and the check.
struct CodexJudgement {
  CodexVerification verification;
  std::vector<std::string> ignored_keys;  // the keys it said it ignores
  // Where config.toml sets an ignored key, when Codex said (its strict load).
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::map<std::string, int, std::less<>> ignored_key_lines = {};
  // The top-level model the configuration names, when the effective
  // catalogue (`codex debug models`) lacks it.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<std::string> model_without_metadata = {};
  // The line config.toml's refusal points at, when Codex said.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<int> refusal_line = {};
};

// The reading of a startup-config load, in the terms of read_probe_run.
ProbeReading startup_probe_reading(const StartupReading& reading);

// What the runs found, for judge().
struct VerdictInput {
  ProbeReading reading;
  // A key the strict load named as one Codex ignores, and its line.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<std::string> ignored_key = {};
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<int> ignored_key_line = {};
  // The configured model, when the effective catalogue lacks it.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<std::string> model_without_metadata = {};
};

// The judgement, codex_path and codex_version left for the caller: accepted
// with warnings when Codex starts but would warn on every start or turn (a
// key it ignores, a model it has no metadata for).
CodexJudgement judge(VerdictInput input);

// "Codex 没有模型 m 的信息，…": the warning for a model the catalogue lacks.
std::string model_without_metadata_warning(std::string_view model);

}  // namespace cxa::codexconfig
