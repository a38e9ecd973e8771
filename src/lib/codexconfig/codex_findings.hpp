#pragma once

// The installed Codex's verdict as findings of the configuration check: a
// refusal is an error in Codex's own words; each key it says it ignores is
// an info finding that can be mended by removing the key.

#include <string_view>
#include <vector>

#include "codexconfig/codex_probe.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/tomledit/layout.hpp"

namespace cxa::codexconfig {

inline constexpr std::string_view kCodexRefuses = "codex-refuses";
inline constexpr std::string_view kCodexIgnores = "codex-ignores";

// The key path of a key as Codex names it ("model_providers.x.api_key").
tomledit::KeyPath key_path_of(std::string_view dotted);

// Adds the findings of `judgement` to `findings`: the refusal first, the
// ignored keys last, so errors still come first. A key the file's own rules
// already report as ignored (ignored_keys.hpp) is not reported twice.
void add_codex_findings(std::vector<Finding>& findings, const CodexJudgement& judgement);

}  // namespace cxa::codexconfig
