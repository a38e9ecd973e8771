#pragma once

// The provider line Codex uses now, as config.toml in the Codex home names
// it: the top-level `model_provider` and `model`, and that provider's table
// under `model_providers` with its base URL and credential.

#include <toml++/toml.h>

#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::providercheck {

struct ActiveProvider {
  std::string id;
  std::string model;
  std::string base_url;
  // The bearer credential, trimmed. Sent only to `base_url`'s requests;
  // never written to an answer, an error or a log.
  std::string credential;
  // The top-level `model_reasoning_effort`, when it names one.
  std::optional<std::string> reasoning_effort = std::nullopt;
};

// Looks a variable up in the process environment; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

EnvLookup process_env_lookup();

// The active line from a parsed config.toml. The credential is found in
// Codex's own order: a table with an `env_key` uses that variable, first as
// the Codex home's .env file assigns it (`env_file`; Codex loads it over its
// environment and skips CODEX_* names there), then from `env`; without the
// variable it has none, whatever else the table holds, as Codex then refuses
// to start the turn. A table without `env_key` uses its
// `experimental_bearer_token`. Fails with provider_missing, model_missing,
// provider_table_missing, wire_api_unsupported (a `wire_api` other than
// "responses") or credential_missing.
Result<ActiveProvider> active_provider_from(const toml::table& config, const EnvLookup& env_file,
                                            const EnvLookup& env);

// Reads config.toml (config_missing when there is none) and, when the line
// names its credential by env_key, .env of the Codex home (a .env that cannot
// be read assigns nothing); answers the active line as above.
Result<ActiveProvider> read_active_provider(const Context& ctx, const EnvLookup& env);

}  // namespace cxa::providercheck
