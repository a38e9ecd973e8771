#pragma once

// Cutting DeepSeek's model catalogue (models.json) out of its official Codex
// setup script, where it sits as a here-document, and checking it.

#include <string>
#include <string_view>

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

}  // namespace cxa::codexconfig
