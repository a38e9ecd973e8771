/*
 * Builds config.toml texts in memory and pairs each with the start-up behaviour and the findings
 * expected for it. They all derive from one nine-line text: small helpers put a line in front,
 * swap or drop a whole line, or append lines, and the table states each finding by the line number
 * that results. The provider's address stays a placeholder until the substitution step, so a row
 * is first taken from the table, then given a real address, and its catalogue and .env are laid
 * out beside it. The functions return fresh strings and share no mutable state.
 */
#pragma once

// Variants of a working DeepSeek-line config.toml, one change each, with
// what the pinned Codex CLI (0.169.0) does with each and what the
// configuration check says about it. Two tests read this one table: the
// check's unit test (the findings) and an integration test that runs the
// pinned Codex on every row (the verdicts), so a verdict written here cannot
// go stale when Codex is bumped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/config_check.hpp"

namespace cxa::test::config_variants {

using codexconfig::Severity;

// What Codex does with the variant.
enum class Verdict {
  starts,               // `features list` loads it; a turn shows no start-up warning
  refuses,              // `features list` exits 1: "Error: failed to load … configuration"
  starts_with_warning,  // it loads; a turn reports the warning before any request
  requests_fail,        // it loads; every turn fails before it sends a request
};

// One finding reduced to what a row pins down: its id, its severity and its place. There is no
// message text here, so a comparison does not depend on wording. `id` is a view and must point at
// storage that outlives the row; the rows use string literals.
struct Expected {
  std::string_view id;
  Severity severity;
  // Counted from 1 in the variant's text, after its edit. A fault about something absent points at
  // the nearest thing present: a provider without `name` gives 5, its table header, and a bad
  // catalogue file gives 3, the line with `model_catalog_json`.
  std::optional<int> line;

  // Compares all three members, so the right id on the wrong line is a mismatch.
  bool operator==(const Expected&) const = default;
};

// The rows fill this by position, so the order of members is the order of values in every row.
// Several neighbours are strings, so a swap of two values can compile without complaint.
struct Variant {
  std::string name;
  std::string config;  // with kBaseUrl standing for the provider's address
  Verdict verdict;
  // A part of what Codex says: its refusal ("Caused by: …"), the warning or
  // the turn's failure. Empty for `starts`.
  std::string codex_says;
  // Independent of `verdict`: the row without `base_url` starts and still expects an error, while
  // the `my_note` row draws a warning from Codex and expects no finding at all. Empty means that
  // nothing is to be reported.
  std::vector<Expected> findings;
  // models.json of the Codex home; none: there is no such file.
  std::optional<std::string> catalogue;
  std::string env_file;  // the Codex home's .env; empty: none
};

// Stays in the text while a variant is edited, which lets `with_line` match the whole `base_url`
// line before the real address is known. It must occur at most once in a config, because only the
// first occurrence is replaced.
inline constexpr std::string_view kBaseUrl = "BASE_URL";
// One value for the bearer token, the `api_key` row and the .env rows, so the credential is the
// same wherever a variant puts it.
inline constexpr std::string_view kToken = "sk-variant0123456789abcdef";

// `variant.config` with the provider's address in place.
inline std::string config_text(const Variant& variant, std::string_view base_url) {
  // Works on a copy, so a row can be used again with another address. Variants that drop
  // `base_url` or make it a number hold no placeholder and come back unchanged.
  std::string text = variant.config;
  if (const auto at = text.find(kBaseUrl); at != std::string::npos) {
    text.replace(at, kBaseUrl.size(), base_url);
  }
  return text;
}

// A model entry with every field Codex requires, less `without`.
inline std::string catalogue_model(std::string_view slug, std::string_view without = {}) {
  // Has to be a named local: `fields` holds views, and a view of a temporary string would dangle
  // by the time the loop reads it. The slug is put between quotes without escaping, so it must not
  // contain quotes or backslashes.
  const std::string quoted_slug = "\"" + std::string(slug) + "\"";
  // The values are ready-made JSON text, so strings carry their own quotes while numbers, booleans
  // and arrays stand bare.
  const std::vector<std::pair<std::string_view, std::string_view>> fields = {
      {"slug", quoted_slug},
      {"display_name", "\"DeepSeek\""},
      {"supported_reasoning_levels", "[{\"effort\": \"high\", \"description\": \"deep\"}]"},
      {"shell_type", "\"shell_command\""},
      {"visibility", "\"list\""},
      {"supported_in_api", "true"},
      {"priority", "1"},
      {"base_instructions", "\"You are Codex.\""},
      {"support_verbosity", "false"},
      {"truncation_policy", "{\"mode\": \"tokens\", \"limit\": 10000}"},
      {"experimental_supported_tools", "[]"},
  };
  std::string entry;
  for (const auto& [key, value] : fields) {
    // The default `without` is empty and equals no key, so the entry is then complete.
    if (key == without) continue;
    // The brace or comma is chosen by whether anything has been written yet, not by position in
    // the list. Leaving out "slug" therefore still gives a valid object, which opens with
    // {"display_name": "DeepSeek".
    entry += (entry.empty() ? "{\"" : ", \"") + std::string(key) + "\": " + std::string(value);
  }
  return entry + "}";
}

// Joins entries that are already JSON objects and does not check them. An empty list gives
// {"models": []}.
inline std::string catalogue_of(const std::vector<std::string>& models) {
  std::string text = "{\"models\": [";
  for (std::size_t i = 0; i < models.size(); ++i) text += (i ? ", " : "") + models[i];
  return text + "]}";
}

// Lists the flash and pro models, so the working file's model is found here, while the row that
// asks for `deepseek-v4-max` names one that is absent.
inline const std::string kCatalogue =
    catalogue_of({catalogue_model("deepseek-v4-flash"), catalogue_model("deepseek-v4-pro")});

// The working file, as the DeepSeek line writes it.
inline std::string working_config() {
  return "model = \"deepseek-v4-flash\"\n"                  // 1
         "model_provider = \"deepseek\"\n"                  // 2
         "model_catalog_json = \"~/.codex/models.json\"\n"  // 3
         "\n"                                               // 4
         "[model_providers.deepseek]\n"                     // 5
         "name = \"DeepSeek\"\n"                            // 6
         "base_url = \"" +
         std::string(kBaseUrl) +
         "\"\n"                        // 7
         "wire_api = \"responses\"\n"  // 8
         "experimental_bearer_token = \"" +
         std::string(kToken) + "\"\n";  // 9
}

// The working file with one line in front (every line moves down by one).
inline std::string with_first_line(std::string_view line) {
  return std::string(line) + "\n" + working_config();
}

// The working file with `from` (a whole line) replaced by `to` ("" drops it).
inline std::string with_line(std::string_view from, std::string_view to) {
  std::string text = working_config();
  const std::string line = std::string(from) + "\n";
  // `from` must repeat the line exactly, quotes included, and without its newline. The search
  // takes the first place where the text followed by a newline occurs.
  const auto at = text.find(line);
  // Without a match the text stays the plain working file, so a change to a line in
  // `working_config()` has to be made in the rows that name it too.
  if (at == std::string::npos) return text;
  text.replace(at, line.size(), to.empty() ? std::string() : std::string(to) + "\n");
  return text;
}

// The working file with lines added at its end (in the provider's table
// unless they open one of their own).
inline std::string with_tail(std::string_view lines) {
  // The first added line is number 10. Rows that open a table begin with an empty line, so their
  // header is on 11 and its first key on 12, as with `plan_tool`. The caller supplies the
  // newlines.
  return working_config() + std::string(lines);
}

// Builds the whole table anew on each call and returns it by value. To add a row, pick the helper
// for the edit, then count the finding's line in the edited text.
inline std::vector<Variant> variants() {
  using enum Verdict;
  constexpr Severity error = Severity::error;
  constexpr Severity warning = Severity::warning;
  constexpr Severity info = Severity::info;
  // Its only entry is the model that the working file selects, complete but for `shell_type`, so
  // the missing field is the one thing wrong with it.
  const std::string no_shell_type =
      catalogue_of({catalogue_model("deepseek-v4-flash", "shell_type")});
  // Where the config is the plain working file, the change lies in the catalogue: absent, not
  // JSON, lacking a field or without models. The two rows where `env_key` replaces the token share
  // one config and differ in .env alone, which moves the verdict from `requests_fail` to `starts`.
  return {
      {"the working file", working_config(), starts, "", {}, kCatalogue, ""},
      {"approval_policy untrusted",
       with_first_line("approval_policy = \"untrusted\""),
       refuses,
       "approval_policy = \"untrusted\" is no longer supported; remove this setting",
       {{"approval-untrusted", error, 1}},
       kCatalogue,
       ""},
      {"approval_policy on-request",
       with_first_line("approval_policy = \"on-request\""),
       starts,
       "",
       {},
       kCatalogue,
       ""},
      {"approval_policy unknown",
       with_first_line("approval_policy = \"sometimes\""),
       refuses,
       "unknown variant `sometimes`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"sandbox_mode unknown",
       with_first_line("sandbox_mode = \"full\""),
       refuses,
       "unknown variant `full`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"forced_login_method apikey",
       with_first_line("forced_login_method = \"apikey\""),
       refuses,
       "unknown variant `apikey`, expected `chatgpt` or `api`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"model_reasoning_summary unknown",
       with_first_line("model_reasoning_summary = \"brief\""),
       refuses,
       "unknown variant `brief`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"model_verbosity unknown",
       with_first_line("model_verbosity = \"max\""),
       refuses,
       "unknown variant `max`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"file_opener unknown",
       with_first_line("file_opener = \"vim\""),
       refuses,
       "unknown variant `vim`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"web_search unknown",
       with_first_line("web_search = \"on\""),
       refuses,
       "unknown variant `on`",
       {{"unknown-value", error, 1}},
       kCatalogue,
       ""},
      {"model_reasoning_effort max is no fault",
       with_first_line("model_reasoning_effort = \"max\""),
       starts,
       "",
       {},
       kCatalogue,
       ""},
      {"wire_api chat",
       with_line("wire_api = \"responses\"", "wire_api = \"chat\""),
       refuses,
       "`wire_api = \"chat\"` is no longer supported",
       {{"wire-api-chat", error, 8}},
       kCatalogue,
       ""},
      {"wire_api completions",
       with_line("wire_api = \"responses\"", "wire_api = \"completions\""),
       refuses,
       "unknown variant `completions`, expected `responses`",
       {{"wire-api-chat", error, 8}},
       kCatalogue,
       ""},
      {"model a number",
       with_line("model = \"deepseek-v4-flash\"", "model = 5"),
       refuses,
       "invalid type: integer `5`, expected a string",
       {{"wrong-type", error, 1}},
       kCatalogue,
       ""},
      {"model_provider a number",
       with_line("model_provider = \"deepseek\"", "model_provider = 5"),
       refuses,
       "invalid type: integer `5`, expected a string",
       {{"wrong-type", error, 2}},
       kCatalogue,
       ""},
      {"base_url a number",
       with_line("base_url = \"" + std::string(kBaseUrl) + "\"", "base_url = 5"),
       refuses,
       "invalid type: integer `5`, expected a string",
       {{"wrong-type", error, 7}},
       kCatalogue,
       ""},
      {"model_context_window a string",
       with_first_line("model_context_window = \"big\""),
       refuses,
       "expected i64",
       {{"wrong-type", error, 1}},
       kCatalogue,
       ""},
      {"requires_openai_auth a string",
       with_tail("requires_openai_auth = \"yes\"\n"),
       refuses,
       "expected a boolean",
       {{"wrong-type", error, 10}},
       kCatalogue,
       ""},
      {"the provider without name",
       with_line("name = \"DeepSeek\"", ""),
       refuses,
       "provider name must not be empty",
       {{"provider-name-missing", error, 5}},
       kCatalogue,
       ""},
      {"the provider without base_url",
       with_line("base_url = \"" + std::string(kBaseUrl) + "\"", ""),
       starts,
       "",
       {{"missing-base-url", error, 5}},
       kCatalogue,
       ""},
      {"an unused table named openai",
       with_tail("\n[model_providers.openai]\nname = \"OpenAI\"\n"),
       refuses,
       "reserved built-in provider IDs: `openai`",
       {{"reserved-provider-id", error, 11}},
       kCatalogue,
       ""},
      {"a top-level profile",
       with_first_line("profile = \"fast\""),
       refuses,
       "legacy `profile = \"fast\"` config is no longer supported",
       {{"legacy-profiles", error, 1}},
       kCatalogue,
       ""},
      {"a profile table",
       with_tail("\n[profiles.fast]\nmodel_reasoning_effort = \"high\"\n"),
       starts,
       "",
       {{"profile-tables", warning, 11}},
       kCatalogue,
       ""},
      {"a provider defined nowhere",
       with_line("model_provider = \"deepseek\"", "model_provider = \"ghost\""),
       refuses,
       "Model provider `ghost` not found",
       {{"missing-provider", error, 2}},
       kCatalogue,
       ""},
      {"no catalogue file",
       working_config(),
       refuses,
       "No such file or directory",
       {{"missing-catalog", error, 3}},
       std::nullopt,
       ""},
      {"a catalogue that is not JSON",
       working_config(),
       refuses,
       "as JSON",
       {{"invalid-catalog", error, 3}},
       "models: deepseek-v4-flash\n",
       ""},
      {"a catalogue model without shell_type",
       working_config(),
       refuses,
       "missing field `shell_type`",
       {{"invalid-catalog", error, 3}},
       no_shell_type,
       ""},
      {"a catalogue without models",
       working_config(),
       refuses,
       "must contain at least one model",
       {{"invalid-catalog", error, 3}},
       "{\"models\": []}\n",
       ""},
      {"a model missing from the catalogue",
       with_line("model = \"deepseek-v4-flash\"", "model = \"deepseek-v4-max\""),
       starts_with_warning,
       "Model metadata for `deepseek-v4-max` not found. Defaulting to fallback metadata",
       {{"model-not-in-catalog", warning, 1}},
       kCatalogue,
       ""},
      {"env_key set nowhere",
       with_line("experimental_bearer_token = \"" + std::string(kToken) + "\"",
                 "env_key = \"CXA_VARIANT_KEY\""),
       requests_fail,
       "Missing environment variable: `CXA_VARIANT_KEY`",
       {{"env-key-unset", error, 9}},
       kCatalogue,
       ""},
      {"env_key set in the Codex home's .env",
       with_line("experimental_bearer_token = \"" + std::string(kToken) + "\"",
                 "env_key = \"CXA_VARIANT_KEY\""),
       starts,
       "",
       {},
       kCatalogue,
       "CXA_VARIANT_KEY=" + std::string(kToken) + "\n"},
      {"env_key beside the token",
       with_tail("env_key = \"CXA_VARIANT_KEY\"\n"),
       starts,
       "",
       {{"two-credentials", warning, 5}},
       kCatalogue,
       "CXA_VARIANT_KEY=" + std::string(kToken) + "\n"},
      {"preferred_auth_method",
       with_first_line("preferred_auth_method = \"apikey\""),
       starts_with_warning,
       "`preferred_auth_method` is ignored.",
       {{"ignored-key", info, 1}},
       kCatalogue,
       ""},
      {"a dropped feature flag",
       with_tail("\n[features]\nplan_tool = true\n"),
       starts_with_warning,
       "`features.plan_tool` is ignored.",
       {{"ignored-key", info, 12}},
       kCatalogue,
       ""},
      {"api_key in the provider's table",
       with_tail("api_key = \"" + std::string(kToken) + "\"\n"),
       starts_with_warning,
       "`model_providers.deepseek.api_key` is ignored.",
       {{"ignored-key", info, 10}},
       kCatalogue,
       ""},
      {"text that is not TOML",
       with_tail("broken =\n"),
       refuses,
       "TOML parse error at line 10",
       {{"not-parseable", error, 10}},
       kCatalogue,
       ""},
      {"an unknown key off the verified list",
       with_first_line("my_note = \"x\""),
       starts_with_warning,
       "`my_note` is ignored.",
       {},
       kCatalogue,
       ""},
  };
}

}  // namespace cxa::test::config_variants
