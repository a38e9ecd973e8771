#pragma once

// The mends the configuration check can offer. Pure text edits: only the
// values, keys and lines they change move, every other byte of the file is
// kept. Each takes config.toml's text and gives its new text and the other
// files of the Codex home it writes. Text that is not TOML, or whose layout
// the scanner cannot follow, is a config_parse_error. Each result is parsed
// again and must equal the old document with only the intended change. A
// text without the fault comes back as it was.

#include <string_view>
#include <vector>

#include "codexconfig/config_check.hpp"
#include "codexconfig/tomledit/layout.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

// Every `wire_api` of a table under `model_providers` that is a string other
// than "responses" set to "responses", however the table is written (a
// header, dotted keys, an inline table).
Result<ConfigMend> fix_wire_api_chat(std::string_view text);

// The `approval_policy = "untrusted"` line removed.
Result<ConfigMend> fix_approval_untrusted(std::string_view text);

// Every key Codex ignores (ignored_keys.hpp) removed: its line, or its entry
// of an inline table.
Result<ConfigMend> fix_ignored_keys(std::string_view text);

// The keys at `paths` (full paths from the root) removed: their lines, or
// their entries of inline tables. Paths the text does not set are passed by.
Result<ConfigMend> remove_key_paths(std::string_view text,
                                    const std::vector<tomledit::KeyPath>& paths);

// Each provider table with a reserved id (openai, ollama, lmstudio) renamed
// to "<id>-custom" (or "<id>-custom-2", … when that is taken), wherever its
// keys are written, and `model_provider` with it when it names the table.
Result<ConfigMend> fix_reserved_provider_id(std::string_view text);

// Each [profiles.<name>] table moved out of config.toml into
// "<name>.config.toml" of the Codex home, its keys at that file's top level
// (how Codex reads `--profile <name>` since profiles moved to their own
// files). A name that cannot be a plain file name is a config_parse_error.
Result<ConfigMend> fix_profile_tables(std::string_view text);

// The legacy top-level `profile = "x"`, which Codex refuses: the line goes
// and every `[profiles.x]` table moves to x.config.toml as above (`codex -p x`
// then takes it).
Result<ConfigMend> fix_legacy_profile(std::string_view text);

}  // namespace cxa::codexconfig
