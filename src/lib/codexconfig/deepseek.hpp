#pragma once

// DeepSeek one-click configuration: the official setup script supplies the
// model catalogue (models.json); the API key goes only into config.toml.

#include <string>
#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/config_plan.hpp"
#include "codexconfig/deepseek_catalogue.hpp"
#include "core/async.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// Downloads the setup script and returns the checked catalogue text.
Task<Result<std::string>> fetch_deepseek_models_json(const Context& ctx);

// The DeepSeek line's config.toml and models.json, from the files as they
// are, the key and the fetched catalogue. Writes nothing.
Task<Result<ConfigPlan>> plan_deepseek_config(const Context& ctx, const CodexPaths& paths,
                                              std::string_view api_key);

}  // namespace cxa::codexconfig
