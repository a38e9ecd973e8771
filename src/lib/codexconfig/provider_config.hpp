#pragma once

// The one place that changes Codex's config.toml (and, for the DeepSeek line,
// models.json). Callers take a backup first and roll back on failure.

#include <optional>
#include <string>
#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/toml_provider_edit.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

struct ProviderLine {
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string wire_api;
  std::string token;  // as received; trimmed when written
};

// The keys the writer sets for `line`, in their order.
ProviderConfigEdit provider_config_edit(const ProviderLine& line);

// Sets the provider keys in config.toml, keeping every other byte, then
// writes `model_catalogue` (checked to be JSON) to models.json as given.
Result<void> write_provider_config(const CodexPaths& paths, const ProviderLine& line,
                                   const std::optional<std::string>& model_catalogue);

}  // namespace cxa::codexconfig
