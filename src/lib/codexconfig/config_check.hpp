#pragma once

// The configuration check: what in a config.toml keeps current Codex from
// starting or from reaching its provider. Pure: it reads the text and a few
// facts about the machine handed in by the caller (config_facts.hpp), and
// touches nothing. Messages are for the user and never hold a secret value.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/codex_verdict.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

enum class Severity { error, warning, info };

void to_json(Json& out, Severity severity);  // "error", "warning" or "info"

struct Finding {
  std::string id;
  Severity severity = Severity::error;
  std::string message;
  std::optional<int> line;  // 1-based; none when it cannot be placed
  bool fixable = false;

  bool operator==(const Finding&) const = default;
};

void to_json(Json& out, const Finding& value);

// The check's answer: the findings, and which installed Codex judged the
// file and how (none when no Codex is installed).
struct ConfigCheck {
  std::vector<Finding> findings;
  std::optional<CodexVerification> verification;
};

void to_json(Json& out, const ConfigCheck& value);

// What the rules need to know beyond the text.
struct ConfigFacts {
  // Whether the file named by a `model_catalog_json` value (as written,
  // "~/" unexpanded) exists.
  std::function<bool(std::string_view path)> file_exists = [](std::string_view) { return false; };
  // Whether the variable has a value Codex would see: in the Codex home's
  // .env or in this process's environment.
  std::function<bool(std::string_view name)> variable_set = [](std::string_view) { return false; };
};

inline constexpr std::string_view kNotParseable = "not-parseable";
inline constexpr std::string_view kWireApiChat = "wire-api-chat";
inline constexpr std::string_view kLegacyProfiles = "legacy-profiles";
inline constexpr std::string_view kMissingProvider = "missing-provider";
inline constexpr std::string_view kReservedProviderId = "reserved-provider-id";
inline constexpr std::string_view kMissingCatalog = "missing-catalog";
inline constexpr std::string_view kEnvKeyUnset = "env-key-unset";
inline constexpr std::string_view kTwoCredentials = "two-credentials";

// The mend of a fixable rule: the new config.toml text (config_fix.hpp).
using ConfigFixer = Result<std::string> (*)(std::string_view text);

// One rule: its id, how bad its findings are, and the mend fix_codex_config
// applies for it (none when it cannot be mended automatically).
struct CheckRule {
  std::string_view id;
  Severity severity;
  ConfigFixer fix;

  [[nodiscard]] bool fixable() const { return fix != nullptr; }
};

// Every rule, in the order their findings are listed (errors first).
std::span<const CheckRule> check_rules();

// The rule with this id, or none.
const CheckRule* find_check_rule(std::string_view id);

// The findings for `text`, the content of config.toml. A text that is not
// TOML gives only the not-parseable finding.
std::vector<Finding> check_config_text(std::string_view text, const ConfigFacts& facts);

}  // namespace cxa::codexconfig
