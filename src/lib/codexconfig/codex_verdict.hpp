#pragma once

// What the installed Codex says about the configuration: it is run so that
// it loads config.toml and the model catalogue and exits, and its exit and
// words are read here. Pure: the run itself is in codex_probe.hpp.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  VerdictStatus status = VerdictStatus::unknown;
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::vector<std::string> warnings = {};
  // The keys Codex said it ignores ("`preferred_auth_method` is ignored.").
  std::vector<std::string> ignored_keys;
};
ProbeReading read_probe_run(const Result<platform::ProcessOutput>& run,
                            const std::vector<std::string>& secrets);

// The keys named in Codex's "`KEY` is ignored." lines, in order, once each.
std::vector<std::string> ignored_keys_in(std::string_view output);

}  // namespace cxa::codexconfig
