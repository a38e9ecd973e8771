#pragma once

// The NewAPI relay line: its public status, the models a token may use, and
// writing the Codex configuration for it (the commands are in commands.hpp).

#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/config_plan.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"

namespace cxa::codexconfig {

// The relay line's config.toml for this token and model, from the file as it
// is. Writes nothing; models.json is not part of it.
Result<ConfigPlan> plan_newapi_config(const Settings& settings, const CodexPaths& paths,
                                      std::string_view token, std::string_view model);

}  // namespace cxa::codexconfig
