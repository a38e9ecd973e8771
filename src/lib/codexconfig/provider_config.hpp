#pragma once

// The one place that works out Codex's new config.toml for a provider line
// (and, for the DeepSeek line, models.json). Callers commit the plan behind a
// backup, or show it as a preview.

#include <optional>
#include <string>
#include <string_view>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/config_plan.hpp"
#include "codexconfig/toml_provider_edit.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

struct ProviderLine {
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string wire_api;
  std::string token;  // as received; trimmed when written
  // Whether the write removes `model_catalog_json` (the DeepSeek line's own
  // catalogue, which lacks this line's model).
  bool drops_catalogue = false;
};

// The keys the writer sets for `line`, in their order, and the ones it
// removes from the provider's table because Codex would take its key from
// them instead of the bearer token.
ProviderConfigEdit provider_config_edit(const ProviderLine& line);

// What writing `line` does, in words, for the plan's summary: the line, the
// model, the masked key and what happens to the model catalogue.
std::string provider_change_summary(const ProviderLine& line, bool writes_catalogue);

// config.toml with the provider keys set and every other byte kept (a file
// that is not TOML is replaced by the keys alone), then, when a catalogue is
// given, models.json holding it as given. Reads config.toml (file_error when
// it exists but is not UTF-8 text); the catalogue must be JSON (json_error).
// Writes nothing.
Result<ConfigPlan> plan_provider_config(const CodexPaths& paths, const ProviderLine& line,
                                        const std::optional<std::string>& model_catalogue);

// What the write's answer tells besides its message when `plan` replaced a
// config.toml that did not parse: that it did, and the backup that keeps the
// old file. None otherwise.
std::optional<std::string> replaced_config_notice(const ConfigPlan& plan,
                                                  const std::optional<BackupInfo>& backup);

}  // namespace cxa::codexconfig
