#pragma once

// What Codex requires of the file `model_catalog_json` names, as the pinned
// Codex CLI checks it when it loads its configuration: JSON with a `models`
// array of at least one entry, each entry with every field Codex reads
// without a default. One bad entry keeps Codex from starting. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::codexconfig {

// Why Codex would refuse the catalogue `text`, as the end of a Chinese
// sentence about the file ("不是有效的 JSON", "中的模型 m 缺少 … 字段 f");
// none when it would load it.
std::optional<std::string> catalogue_fault(std::string_view text);

// The `slug` of each model of a catalogue that has no fault.
std::vector<std::string> catalogue_slugs(std::string_view text);

}  // namespace cxa::codexconfig
