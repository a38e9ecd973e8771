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

// The `model_catalog_json` value the DeepSeek line writes.
inline constexpr std::string_view kDeepSeekCatalogueSetting = "~/.codex/models.json";

// Whether a write of another line's `model` drops `model_catalog_json`: only
// when the setting is exactly the DeepSeek line's own value and the file it
// names (`catalogue`, none when it cannot be read) does not list the model.
// Codex takes that catalogue instead of its own, so a model it lacks would
// run on fallback metadata with a warning on every turn. A catalogue the
// user chose stays theirs.
bool drops_deepseek_catalogue(const std::optional<std::string>& setting,
                              const std::optional<std::string>& catalogue, std::string_view model);

}  // namespace cxa::codexconfig
