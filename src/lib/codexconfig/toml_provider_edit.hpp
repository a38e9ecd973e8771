#pragma once

// The pure part of the provider configuration writer: given the old text of
// config.toml, the new text with the provider keys set. Only the values and
// lines it sets change; every other byte of the old text is kept.
//
// This file holds Codex's placement rules (top-level keys before the first
// table, the provider's table under `model_providers`, its `http_headers`)
// and the re-parse check of the result; the editing itself is tomledit/'s.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace cxa::codexconfig {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

struct ProviderConfigEdit {
  KeyValues top_level;  // set at the top level, in this order
  // Top-level keys removed (plain values only; a table of that name stays).
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::vector<std::string> top_level_removed = {};
  std::string provider_id;  // the sub-table of `model_providers`
  KeyValues provider;       // set in that sub-table, in this order
  // Removed from that sub-table, with whatever is under them (a key, its
  // dotted keys or its own sub-table).
  std::vector<std::string> provider_removed;
  // Removed from the sub-table's `http_headers`, whatever the case of their
  // names. An inline table loses the entry; a `http_headers` left empty goes.
  std::vector<std::string> provider_headers_removed;
};

// `old_text` must be UTF-8. Text that is not TOML is dropped: the result then
// holds only the keys of `edit`. The result is parsed again before it is
// returned; an error (ConfigParse) means it would not have held exactly the
// intended values next to the old ones, or would still hold a removed key.
Result<std::string> apply_provider_edit(std::string_view old_text, const ProviderConfigEdit& edit);

}  // namespace cxa::codexconfig
