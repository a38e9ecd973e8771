#pragma once

// What the installed Codex answers when asked to load its configuration and
// stop: `codex app-server [--strict-config] --print-startup-config` prints
// one JSON line, {"appServerVersion": …} when the configuration loads, else
// {"error": {"data": {"reason": "configLoad", "filePath", "line", "column",
// "detail"}, …}}; `--strict-config` also refuses a key Codex would ignore,
// naming it and its line. `codex debug models --bundled` prints the catalogue
// Codex ships with ({"models": [{"slug": …}, …]}) without asking the network
// for a fresher one. Pure: the runs are codex_probe's.

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace cxa::codexconfig {

enum class StartupOutcome {
  loaded,       // it starts with this configuration
  refused,      // it refuses to start
  unsupported,  // no answer in this form (an older Codex): ask it another way
  no_verdict,   // it could not be run, timed out, crashed or answered nonsense
};

struct StartupReading {
  StartupOutcome outcome = StartupOutcome::no_verdict;
  // Codex's reason for a refusal ("config.toml 第 8 行：…"), masked and cut
  // for the page, or why there is no verdict; empty when loaded.
  std::string message;
  std::optional<int> line;  // the line of config.toml a refusal points at
  // The key a strict load refused as unknown (Codex ignores it otherwise),
  // e.g. "model_providers.relay.bogus_key".
  std::optional<std::string> unknown_key;
};

std::vector<std::string> startup_config_arguments(bool strict);
std::vector<std::string> debug_models_arguments();

// `secrets` are masked in Codex's words.
StartupReading read_startup_config_run(const Result<platform::ProcessOutput>& run,
                                       const std::vector<std::string>& secrets);

// The slugs of the catalogue; none when the run gave no catalogue.
std::optional<std::vector<std::string>> read_debug_models_run(
    const Result<platform::ProcessOutput>& run);

}  // namespace cxa::codexconfig
