#pragma once

// DeepSeek one-click configuration: the official setup script supplies the
// model catalogue (models.json); the API key goes only into config.toml.

#include <string>
#include <string_view>

#include "codexconfig/write_result.hpp"
#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

inline constexpr std::string_view kCatalogueStartMarker =
    R"(cat > "$TMP_MODELS" <<'CODEX_MODELS_JSON')";
inline constexpr std::string_view kCatalogueEndMarker = "\nCODEX_MODELS_JSON";

// The here-document between the markers, trimmed of white space at both
// ends (official_catalog_missing when the markers are not found).
Result<std::string> extract_models_catalogue(std::string_view script);

// The catalogue must be JSON (json_error) whose top-level `models` array
// holds an object with `slug` "deepseek-v4-flash" (official_catalog_invalid).
Result<void> check_models_catalogue(std::string_view catalogue);

// Downloads the setup script and returns the checked catalogue text.
Result<std::string> fetch_deepseek_models_json(const Context& ctx);

Result<WriteResult> configure_deepseek(const Context& ctx, std::string_view api_key);

}  // namespace cxa::codexconfig
