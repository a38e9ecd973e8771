#pragma once

// The provider tables Codex's sessions need. Codex resumes a session only
// under the provider it was started with, and only while that provider's
// [model_providers.<id>] table is configured ("This chat uses model provider
// “X”, which is no longer configured"), so no change the assistant offers
// may remove a table a session uses. Pure.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/session_tally.hpp"
#include "codexconfig/tomledit/text.hpp"
#include "core/error.hpp"

namespace cxa::codexconfig {

using ProviderIds = std::set<std::string, std::less<>>;

// The providers the counted sessions name whose tables a user defines:
// Codex's built-in providers (openai, ollama, lmstudio) need none.
ProviderIds providers_in_use(const SessionList& sessions);

// Whether removing the key at `path` removes the whole table of a provider
// in `used` (or every provider table at once).
bool removes_provider_table(const tomledit::KeyPath& path, const ProviderIds& used);

// The providers of `used` whose tables `before` defines and `after` does
// not; none when either text is not TOML (nothing is known of its tables).
std::vector<std::string> dropped_providers(std::string_view before, std::string_view after,
                                           const ProviderIds& used);

// The refusal of a change that would drop `dropped` (not empty).
AppError provider_table_kept(const std::vector<std::string>& dropped);

}  // namespace cxa::codexconfig
