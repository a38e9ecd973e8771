#pragma once

// Keys Codex 0.169 loads past without reading them: settings older Codex
// versions and older setup tools wrote. Codex names each one on every start
// ("`key` is ignored."). The list holds only keys checked one by one against
// the pinned Codex CLI; other unknown keys are not judged. Pure.

#include <toml++/toml.h>

#include <vector>

#include "codexconfig/tomledit/layout.hpp"

namespace cxa::codexconfig {

// Whether Codex ignores the key at `path` (its full path from the root; a
// provider's keys under "model_providers".<id>).
bool codex_ignores(const tomledit::KeyPath& path);

// The full paths of the ignored keys `doc` sets: top-level keys, then each
// provider's, then [features]'s, each group sorted by key.
std::vector<tomledit::KeyPath> ignored_keys_in(const toml::table& doc);

}  // namespace cxa::codexconfig
