#pragma once

// DeepSeek one-click configuration: the official setup script supplies the
// model catalogue (models.json); the API key goes only into config.toml.

#include <string>
#include <string_view>

#include "codexconfig/deepseek_catalogue.hpp"
#include "codexconfig/write_result.hpp"
#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

// Downloads the setup script and returns the checked catalogue text.
Result<std::string> fetch_deepseek_models_json(const Context& ctx);

}  // namespace cxa::codexconfig
