/*
 * Turns what a Codex run printed and how it ended into a `CodexJudgement`. `read_probe_run` reads
 * a finished process and `startup_probe_reading` converts a startup reading; both yield a
 * `ProbeReading` whose `accepted` is true, false or none when there is no conclusion. `judge` then
 * joins that reading with the ignored key and the model the caller found, and derives status and
 * warnings. The caller fills in the path, the version and the refusal line afterwards.
 */
#include "codexconfig/codex_verdict.hpp"

#include <algorithm>

#include "codexconfig/secret_mask.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/redact.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::size_t kMaxMessageCharacters = 300;

// The lines of `text` without the ones that say nothing about the
// configuration: Codex's notice that it could not set up its helper links,
// and the backtrace a RUST_BACKTRACE setting adds.
std::vector<std::string_view> meaningful_lines(std::string_view text) {
  // The views point into `text`, so it must outlive the returned lines.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view raw = text.substr(at, end - at);
    const std::string_view line =
        !raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw;
    at = end + 1;
    // Stops rather than skips: what follows this line belongs to the backtrace.
    if (line.starts_with("Stack backtrace:")) break;
    if (line.starts_with("WARNING: proceeding, even though")) continue;
    lines.push_back(line);
  }
  return lines;
}

// Makes one line of many: "  a ", "" and "b" become "a b".
std::string joined(const std::vector<std::string_view>& lines) {
  std::string text;
  for (const std::string_view line : lines) {
    const std::string_view trimmed = trim_unicode_space(line);
    if (trimmed.empty()) continue;
    if (!text.empty()) text += ' ';
    text += trimmed;
  }
  return text;
}

// Codex's reason for a refusal: what follows "Caused by:" (an anyhow error
// chain), else the "Error: …" lines, else all it said.
std::string refusal_reason(std::string_view err, std::string_view out) {
  const std::vector<std::string_view> lines = meaningful_lines(err);
  const auto caused = std::ranges::find_if(
      lines, [](std::string_view line) { return line.starts_with("Caused by:"); });
  // Starts after the "Caused by:" line itself. When nothing follows, the result is empty and
  // `read_probe_run` names the exit code instead.
  if (caused != lines.end()) return joined({std::next(caused), lines.end()});
  const auto error =
      std::ranges::find_if(lines, [](std::string_view line) { return line.starts_with("Error:"); });
  if (error != lines.end()) {
    // The joined text begins with "Error:", as the first line kept does, so cutting that many
    // characters removes just the label.
    return joined({error, lines.end()}).substr(std::string_view("Error:").size());
  }
  std::string all = joined(lines);
  // Standard output counts only when standard error holds nothing useful.
  if (all.empty()) all = joined(meaningful_lines(out));
  return all;
}

// Cutting comes last: a cut made earlier could split a token, and the remaining half would no
// longer match its entry in `secrets`.
std::string for_the_page(std::string_view text, const std::vector<std::string>& secrets) {
  return cut_to_characters(redact(mask_secrets(to_display_text(text), secrets)),
                           kMaxMessageCharacters);
}

bool says_unknown_subcommand(std::string_view err) {
  return err.find("unrecognized subcommand") != std::string_view::npos;
}

}  // namespace

CXA_JSON_ENUM(VerdictStatus, {VerdictStatus::accepted, "accepted"},
              {VerdictStatus::warnings, "warnings"}, {VerdictStatus::refused, "refused"},
              {VerdictStatus::unknown, "unknown"})
CXA_JSON_ANSWER(CodexVerification, codex_path, codex_version, accepted, message, status, warnings)

std::vector<std::string> codex_probe_arguments() { return {"features", "list"}; }

// Drops at most one known prefix: "codex-cli 1.2.3\n" gives "1.2.3". Text with neither prefix
// comes back trimmed but otherwise unchanged.
std::string codex_version_number(std::string_view version_output) {
  std::string_view text = trim_unicode_space(version_output);
  for (const std::string_view prefix : {"codex-cli ", "codex "}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  return std::string(trim_unicode_space(text));
}

// Finds each closing backtick by the fixed words after it, then looks back for the opening one. In
// "`a.b` is ignored." `end` is 4 and `open` is 0, so the key is the 3 characters from 1. Repeats
// are dropped and the order of first appearance is kept.
std::vector<std::string> ignored_keys_in(std::string_view output) {
  constexpr std::string_view kTail = "` is ignored.";
  std::vector<std::string> keys;
  for (std::size_t end = output.find(kTail); end != std::string_view::npos;
       end = output.find(kTail, end + kTail.size())) {
    // At `end` 0 the subtraction would wrap around; searching from 0 instead finds the closing
    // backtick itself, which the next line rejects.
    const std::size_t open = output.rfind('`', end == 0 ? 0 : end - 1);
    if (open == std::string_view::npos || open == end) continue;
    const std::string_view key = output.substr(open + 1, end - open - 1);
    // A line break inside means the two backticks do not enclose one key.
    if (key.empty() || key.find('\n') != std::string_view::npos) continue;
    if (std::ranges::find(keys, key) == keys.end()) keys.emplace_back(key);
  }
  return keys;
}

// The order of the tests matters: each one rules out a way of ending that says nothing about the
// configuration, so that only what is left at the end counts as a refusal.
ProbeReading read_probe_run(const Result<platform::ProcessOutput>& run,
                            const std::vector<std::string>& secrets) {
  if (!run) {
    return {.accepted = std::nullopt,
            .message = "无法运行 Codex：" + for_the_page(run.error().display_text(), secrets),
            .ignored_keys = {}};
  }
  const platform::ProcessOutput& output = *run;
  std::vector<std::string> ignored = ignored_keys_in(output.err);
  for (std::string& key : ignored_keys_in(output.out)) {
    if (std::ranges::find(ignored, key) == ignored.end()) ignored.push_back(std::move(key));
  }
  // Tested before the exit status, so that whatever status a timed-out run carries is not taken
  // for a verdict.
  if (output.timed_out) {
    return {.accepted = std::nullopt,
            .message = "Codex 在 5 秒内没有加载完配置，没有给出结论。",
            .ignored_keys = {}};
  }
  if (output.exit_status == 0) return {.accepted = true, .message = {}, .ignored_keys = ignored};
  if (output.exit_status < 0) {
    return {.accepted = std::nullopt,
            .message = "Codex 在加载配置时意外退出，没有给出结论。",
            .ignored_keys = {}};
  }
  // This also exits with a non-zero status, and would otherwise be shown as Codex refusing the
  // file.
  if (says_unknown_subcommand(output.err)) {
    return {.accepted = std::nullopt,
            .message = "这个版本的 Codex 不能只加载配置而不运行，无法确认它能否加载此配置。",
            .ignored_keys = {}};
  }
  std::string reason = for_the_page(refusal_reason(output.err, output.out), secrets);
  if (reason.empty())
    reason = "Codex 退出时没有说明原因（退出码 " + std::to_string(output.exit_status) + "）。";
  return {.accepted = false, .message = std::move(reason), .ignored_keys = ignored};
}

// Leaves `ignored_keys` empty: a key named by the strict load reaches `judge` through
// `VerdictInput::ignored_key`.
ProbeReading startup_probe_reading(const StartupReading& reading) {
  switch (reading.outcome) {
    case StartupOutcome::loaded:
      return {.accepted = true, .message = {}, .ignored_keys = {}};
    case StartupOutcome::refused:
      return {.accepted = false, .message = reading.message, .ignored_keys = {}};
    // Both end as no verdict. `ask_installed_codex` sends an unsupported startup print to
    // `read_probe_run` instead, so from there only the second arrives.
    case StartupOutcome::unsupported:
    case StartupOutcome::no_verdict:
      break;
  }
  return {.accepted = std::nullopt, .message = reading.message, .ignored_keys = {}};
}

std::string model_without_metadata_warning(std::string_view model) {
  return "Codex 没有模型 " + std::string(model) + " 的信息，将按通用设置运行，每次启动都会提示。";
}

CodexJudgement judge(VerdictInput input) {
  ProbeReading& reading = input.reading;
  CodexJudgement judgement;
  // The strict load's key goes first, unless the run listed it already; a duplicate would give two
  // warnings for one setting.
  if (input.ignored_key &&
      std::ranges::find(reading.ignored_keys, *input.ignored_key) == reading.ignored_keys.end()) {
    reading.ignored_keys.insert(reading.ignored_keys.begin(), *input.ignored_key);
  }
  if (input.ignored_key && input.ignored_key_line) {
    judgement.ignored_key_lines.emplace(*input.ignored_key, *input.ignored_key_line);
  }
  std::vector<std::string> warnings;
  // Warnings describe a Codex that starts, so a refusal or a missing verdict has none, and the
  // model is dropped too. The ignored keys are still handed on below in each case.
  if (reading.accepted == true) {
    for (const std::string& key : reading.ignored_keys) {
      std::string warning = "Codex 会忽略设置 `" + key + "`";
      if (const auto line = judgement.ignored_key_lines.find(key);
          line != judgement.ignored_key_lines.end()) {
        warning += "（config.toml 第 " + std::to_string(line->second) + " 行）";
      }
      warning += "，每次启动都会提示。";
      warnings.push_back(std::move(warning));
    }
    if (input.model_without_metadata) {
      warnings.push_back(model_without_metadata_warning(*input.model_without_metadata));
      // Moved only after the warning above has read it.
      judgement.model_without_metadata = std::move(input.model_without_metadata);
    }
  }
  // Accepted with one ignored key gives `warnings`, accepted with none and a known model gives
  // `accepted`; no verdict stays `unknown`.
  VerdictStatus status = VerdictStatus::unknown;
  if (reading.accepted == true) {
    status = warnings.empty() ? VerdictStatus::accepted : VerdictStatus::warnings;
  } else if (reading.accepted == false) {
    status = VerdictStatus::refused;
  }
  judgement.verification = CodexVerification{.codex_path = {},
                                             .codex_version = std::nullopt,
                                             .accepted = reading.accepted,
                                             .message = std::move(reading.message),
                                             .status = status,
                                             .warnings = std::move(warnings)};
  // Taken last, since the loop above still reads the keys through `reading`, a reference into
  // `input`.
  judgement.ignored_keys = std::move(reading.ignored_keys);
  return judgement;
}

}  // namespace cxa::codexconfig
