#pragma once

// The configuration check: what in a config.toml keeps current Codex from
// starting or from reaching its provider, what makes a line work otherwise
// than configured, and what Codex ignores. Each rule was checked against the
// pinned Codex CLI (tests/support/config_variants.hpp holds the cases and
// Codex's verdicts). Pure: it reads the text and a few facts about the
// machine handed in by the caller (config_facts.hpp), and touches nothing.
// Messages are for the user and never hold a secret value.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/codex_verdict.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

// error: Codex refuses to start, or its requests go somewhere else;
// warning: it starts, but the line will not work as configured;
// info: Codex ignores the key.
enum class Severity { error, warning, info };

CXA_JSON_ENUM_DECLARE(Severity);  // "error", "warning" or "info"

struct Finding {
  std::string id;
  Severity severity = Severity::error;
  std::string message;
  std::optional<int> line;  // 1-based; none when it cannot be placed
  bool fixable = false;

  bool operator==(const Finding&) const = default;
};

CXA_JSON_ANSWER_DECLARE(Finding);

// The check's answer: the findings, and which installed Codex judged the
// file and how (none when no Codex is installed).
struct ConfigCheck {
  std::vector<Finding> findings;
  std::optional<CodexVerification> verification;
};

CXA_JSON_ANSWER_DECLARE(ConfigCheck);

// What the rules need to know beyond the text.
struct ConfigFacts {
  // Whether the file named by a `model_catalog_json` value (as written,
  // "~/" unexpanded) exists.
  std::function<bool(std::string_view path)> file_exists = [](std::string_view) { return false; };
  // The content of that file; none when it cannot be read.
  std::function<std::optional<std::string>(std::string_view path)> file_text =
      [](std::string_view) { return std::optional<std::string>(); };
  // Whether the variable has a value Codex would see: in the Codex home's
  // .env or in this process's environment.
  std::function<bool(std::string_view name)> variable_set = [](std::string_view) { return false; };
};

// Errors.
inline constexpr std::string_view kNotParseable = "not-parseable";
inline constexpr std::string_view kWrongType = "wrong-type";
inline constexpr std::string_view kApprovalUntrusted = "approval-untrusted";
inline constexpr std::string_view kUnknownValue = "unknown-value";
// Any wire_api other than "responses" ("chat" being the usual one).
inline constexpr std::string_view kWireApiChat = "wire-api-chat";
inline constexpr std::string_view kLegacyProfiles = "legacy-profiles";  // top-level `profile`
inline constexpr std::string_view kReservedProviderId = "reserved-provider-id";
inline constexpr std::string_view kProviderNameMissing = "provider-name-missing";
inline constexpr std::string_view kMissingProvider = "missing-provider";
inline constexpr std::string_view kMissingBaseUrl = "missing-base-url";
inline constexpr std::string_view kMissingCatalog = "missing-catalog";
inline constexpr std::string_view kInvalidCatalog = "invalid-catalog";
inline constexpr std::string_view kEnvKeyUnset = "env-key-unset";
// Warnings.
inline constexpr std::string_view kProfileTables = "profile-tables";
inline constexpr std::string_view kModelNotInCatalog = "model-not-in-catalog";
inline constexpr std::string_view kTwoCredentials = "two-credentials";
// Information.
inline constexpr std::string_view kIgnoredKey = "ignored-key";

// A file of the Codex home a mend writes beside config.toml.
struct MendedFile {
  std::string name;  // a plain file name inside the Codex home
  std::string text;

  bool operator==(const MendedFile&) const = default;
};

// What a mend makes of config.toml: its new text and the other files it
// writes (none for most).
struct ConfigMend {
  std::string config;
  std::vector<MendedFile> files;

  bool operator==(const ConfigMend&) const = default;
};

// The mend of a fixable rule (config_fix.hpp).
using ConfigFixer = Result<ConfigMend> (*)(std::string_view text);

// One rule: its id, how bad its findings are, and the mend fix_codex_config
// applies for it (none when it cannot be mended automatically).
struct CheckRule {
  std::string_view id;
  Severity severity;
  ConfigFixer fix;

  [[nodiscard]] bool fixable() const { return fix != nullptr; }
};

// Every rule, in the order their findings are listed (errors, then warnings,
// then information).
std::span<const CheckRule> check_rules();

// The rule with this id, or none.
const CheckRule* find_check_rule(std::string_view id);

// The findings for `text`, the content of config.toml. A text that is not
// TOML gives only the not-parseable finding.
std::vector<Finding> check_config_text(std::string_view text, const ConfigFacts& facts);

}  // namespace cxa::codexconfig
