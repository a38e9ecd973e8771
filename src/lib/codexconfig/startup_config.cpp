/*
 * Turns a finished Codex run into a value the rest of the program can show or act on. The argument
 * builders say how to start the run; the two readers take its result, look for a JSON object line
 * in its output and judge what that holds. A reading moves from the process result, through the
 * exit status, to the JSON members, and each stage may end it. Codex's own words reach a message
 * only through the display, masking and length steps. Nothing here starts a process or keeps state
 * between calls.
 */
#include "codexconfig/startup_config.hpp"

#include <filesystem>

#include "codexconfig/secret_mask.hpp"
#include "core/display_text.hpp"
#include "core/json_parse.hpp"
#include "core/redact.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::size_t kMaxMessageCharacters = 300;

// The cut comes last on purpose: cut first, a secret lying across character 300 would leave a
// fragment that no longer matches its full text in `secrets`.
std::string for_the_page(std::string_view text, const std::vector<std::string>& secrets) {
  return cut_to_characters(redact(mask_secrets(to_display_text(text), secrets)),
                           kMaxMessageCharacters);
}

// The first line of `out` that is a JSON object.
std::optional<Json> json_line(std::string_view out) {
  std::size_t at = 0;
  while (at < out.size()) {
    // Without a further line end `find` gives npos, so `end` becomes the size and `at` then passes
    // it, which ends the loop. For "a\n{}" the lines are [0,1) and [2,4), and `at` finishes at 5.
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string_view line = trim_unicode_space(out.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with('{')) continue;
    // A line that opens with a brace but does not parse is passed over like a log line, and the
    // search goes on below it.
    if (auto json = parse_json(line); json && json->is_object()) return std::move(*json);
  }
  return std::nullopt;
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A number written with a fraction, such as 8.0, is not an integer here and counts as absent.
std::optional<int> int_member(const Json& object, const char* key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<int>();
}

// "unknown configuration field `a.b`" names `a.b`.
std::optional<std::string> unknown_field_in(std::string_view detail) {
  constexpr std::string_view kLead = "unknown configuration field `";
  const std::size_t at = detail.find(kLead);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + kLead.size();
  const std::size_t end = detail.find('`', begin);
  // A missing closing backquote or an empty name counts as no name, so the caller falls back to
  // the full detail.
  if (end == std::string_view::npos || end == begin) return std::nullopt;
  return std::string(detail.substr(begin, end - begin));
}

// Each member of `data` may be absent or of another type; the message is then built from what is
// left.
StartupReading refusal(const Json& data, const std::vector<std::string>& secrets) {
  std::string detail = string_member(data, "detail").value_or("");
  const std::optional<std::string> file = string_member(data, "filePath");
  const std::optional<int> line = int_member(data, "line");
  std::string where;
  if (file) {
    // The detail repeats "<file>:<line>:<column>: " in front of the reason.
    if (detail.starts_with(*file + ":")) {
      // The search starts at the colon after the path, so a ": " inside the path cannot match.
      // With file "/c.toml" and detail "/c.toml:8:3: bad" it starts at 7, finds 11 and keeps the
      // text from 13, "bad".
      const std::size_t reason = detail.find(": ", file->size());
      if (reason != std::string::npos) detail = detail.substr(reason + 2);
    }
    where = std::filesystem::path(*file).filename().string();
    // The line is told in words only beside a file name, but the `line` field of the reading is
    // filled either way.
    if (line) where += " 第 " + std::to_string(*line) + " 行";
    where += "：";
  }
  if (trim_unicode_space(detail).empty()) detail = "Codex 没有说明原因。";
  std::optional<std::string> unknown = unknown_field_in(detail);
  // A key's name is no secret, though redaction would take a long dotted
  // one for a token: that reason is told in its own words.
  std::string message =
      unknown ? cut_to_characters(
                    to_display_text(where + "unknown configuration field `" + *unknown + "`"),
                    kMaxMessageCharacters)
              : for_the_page(where + detail, secrets);
  return StartupReading{.outcome = StartupOutcome::refused,
                        .message = std::move(message),
                        .line = line,
                        .unknown_key = std::move(unknown)};
}

StartupReading no_verdict(std::string message) {
  return StartupReading{.outcome = StartupOutcome::no_verdict,
                        .message = std::move(message),
                        .line = std::nullopt,
                        .unknown_key = std::nullopt};
}

}  // namespace

std::vector<std::string> startup_config_arguments(bool strict) {
  if (strict) return {"app-server", "--strict-config", "--print-startup-config"};
  return {"app-server", "--print-startup-config"};
}

std::vector<std::string> debug_models_arguments() { return {"debug", "models", "--bundled"}; }

// The checks run from the outside in: `run` must hold a value before it is dereferenced, and
// output of a run that timed out or has a negative status is not read for a verdict.
StartupReading read_startup_config_run(const Result<platform::ProcessOutput>& run,
                                       const std::vector<std::string>& secrets) {
  if (!run)
    return no_verdict("无法运行 Codex：" + for_the_page(run.error().display_text(), secrets));
  const platform::ProcessOutput& output = *run;
  if (output.timed_out) return no_verdict("Codex 在 5 秒内没有加载完配置，没有给出结论。");
  if (output.exit_status < 0) return no_verdict("Codex 在加载配置时意外退出，没有给出结论。");
  if (const std::optional<Json> answer = json_line(output.out)) {
    // Both signs are needed. A version with a non-zero exit status falls through to the error
    // check, and without a configLoad error it ends as no verdict.
    if (json_member(*answer, "appServerVersion") != nullptr && output.exit_status == 0) {
      return StartupReading{.outcome = StartupOutcome::loaded,
                            .message = {},
                            .line = std::nullopt,
                            .unknown_key = std::nullopt};
    }
    const Json* error = json_member(*answer, "error");
    const Json* data = error != nullptr ? json_member(*error, "data") : nullptr;
    // An absent reason compares unequal to the literal, so it is no refusal. The exit status is
    // not consulted for one.
    if (data != nullptr && data->is_object() && string_member(*data, "reason") == "configLoad") {
      return refusal(*data, secrets);
    }
    // JSON in neither form: an answer this assistant does not know.
    return no_verdict("Codex 的回答无法识别，没有给出结论。");
  }
  // A Codex from before these options refuses them ("unexpected argument",
  // "unrecognized subcommand") or ignores them, without the JSON answer: it
  // is asked the old way, which gives a verdict whatever the reason was.
  return StartupReading{.outcome = StartupOutcome::unsupported,
                        .message = {},
                        .line = std::nullopt,
                        .unknown_key = std::nullopt};
}

std::optional<std::vector<std::string>> read_debug_models_run(
    const Result<platform::ProcessOutput>& run) {
  if (!run || !run->succeeded()) return std::nullopt;
  const std::optional<Json> answer = json_line(run->out);
  const Json* models = answer ? json_member(*answer, "models") : nullptr;
  if (models == nullptr || !models->is_array()) return std::nullopt;
  std::vector<std::string> slugs;
  for (const Json& model : *models) {
    // An entry without a string slug is skipped, so an empty list means a catalogue with no usable
    // slug, while nullopt means no catalogue at all.
    if (auto slug = string_member(model, "slug")) slugs.push_back(std::move(*slug));
  }
  return slugs;
}

}  // namespace cxa::codexconfig
