#pragma once

// What a configuration change would do, shown before it is made: for each
// file it touches, a unified diff of the file as it is against the file as
// the change leaves it, and the configuration check of the config.toml it
// would write. Secrets are masked everywhere in it (secret_mask.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/config_plan.hpp"
#include "codexconfig/session_switch.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

struct FilePreview {
  std::string path;  // display text, as the write results give it
  bool existed = false;
  bool changed = false;
  int added_lines = 0;
  int removed_lines = 0;
  std::string diff;  // unified, three lines of context; empty when unchanged
};

struct ConfigPreview {
  // The change in one sentence, before any diff: the line, the model, the
  // masked key, the catalogue, the sessions the switch hides, the backup.
  std::string summary;
  std::vector<FilePreview> files;  // in the plan's order: config.toml first
  std::vector<Finding> findings;   // of the config.toml the change would write
  // What the diff alone does not say: a config.toml replaced whole.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<std::string> notice{};
  // What the change of model_provider does to Codex's session lists; none
  // when the provider stays.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::optional<SessionSwitch> session_switch{};
};

CXA_JSON_ANSWER_DECLARE(FilePreview);
CXA_JSON_ANSWER_DECLARE(ConfigPreview);

// One file's preview from its two sides (none: no file on that side), with
// the diff masked by mask_secrets(`secrets`).
FilePreview file_preview(const std::filesystem::path& path,
                         const std::optional<std::string>& before,
                         const std::optional<std::string>& after,
                         const std::vector<std::string>& secrets);

// The preview of `plan` against the files as they are now, its summary the
// plan's own words, then the sessions a change of provider hides (counted
// with `sessions` only then), then the backup the change takes. `secret` is the
// key or token the change writes, if any; the secrets either side of each
// file already holds (secrets_in) are masked too. A plan that replaces a
// config.toml that does not parse says so in the notice. Reads the current
// files and the facts of the check; writes nothing.
Result<ConfigPreview> preview_plan(const CodexPaths& paths, const ConfigPlan& plan,
                                   std::optional<std::string_view> secret,
                                   const SessionCounter& sessions);

// The one sentence a preview starts with: the plan's words, the errors its
// config.toml would still hold, the sessions a switch hides, the backup.
std::string preview_summary(const std::string& plan_summary,
                            const std::optional<SessionSwitch>& sessions,
                            const std::vector<Finding>& findings);

}  // namespace cxa::codexconfig
