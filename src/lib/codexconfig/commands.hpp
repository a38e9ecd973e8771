#pragma once

// Every command of the Codex configuration subsystem, under its command
// name, each defined in the file that implements it. The command table
// (app/command_table.cpp) binds them to their JSON keys.

#include <string>
#include <vector>

#include "codexconfig/backup_description.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/config_preview.hpp"
#include "codexconfig/config_state.hpp"
#include "codexconfig/newapi_reply.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/session_index.hpp"
#include "codexconfig/session_overview.hpp"
#include "codexconfig/session_switch.hpp"
#include "codexconfig/session_tally.hpp"
#include "codexconfig/write_result.hpp"
#include "core/async.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// provider_definitions.cpp: the two provider lines; cannot fail.
Result<std::vector<ProviderDefinition>> get_provider_definitions(Context& ctx);

// config_state.cpp: the page's view of config.toml and the backups.
Result<CodexConfigState> read_codex_config(Context& ctx);

// deepseek.cpp: the DeepSeek line, configured from the API key alone, and
// the preview of that write (the same checks, fetch and edits; nothing
// written).
Task<Result<WriteResult>> write_deepseek_config(Context& ctx, SessionIndex& sessions,
                                                std::string api_key);
Task<Result<ConfigPreview>> preview_deepseek_config(Context& ctx, SessionIndex& sessions,
                                                    std::string api_key);

// newapi.cpp: the relay's public status, the models a token may use,
// writing the relay line and the preview of that write.
Task<Result<NewApiStatus>> get_newapi_status(Context& ctx);
Task<Result<ModelListResult>> list_newapi_models(Context& ctx, std::string token);
Task<Result<WriteResult>> write_newapi_config(Context& ctx, SessionIndex& sessions,
                                              std::string token, std::string model);
Result<ConfigPreview> preview_newapi_config(Context& ctx, SessionIndex& sessions,
                                            const std::string& token, std::string model);

// backups.cpp: puts a backup's files back (after a backup of the files as
// they are, so the restore can be undone), or previews doing so.
Task<Result<WriteResult>> restore_backup(Context& ctx, SessionIndex& sessions,
                                         std::string backup_name);
Result<ConfigPreview> preview_restore_backup(Context& ctx, SessionIndex& sessions,
                                             const std::string& backup_name);

// backup_description.cpp: the listed backups with their time, provider,
// model and files.
Result<BackupDescriptions> describe_backups(Context& ctx);

// session_list.cpp: Codex's session files counted per line (the first line
// of each names it; what was read is kept in `index`), the configured line
// first, and the latest sessions of the other lines with the command that
// continues each on its own line.
Result<SessionOverview> list_codex_sessions(Context& ctx, SessionIndex& index);
// The count alone, for the previews and writes that change the provider
// (counted only when they do).
SessionCounter session_counter(const Context& ctx, SessionIndex& index);

// check_commands.cpp: the configuration check of config.toml with the
// installed Codex's own verdict, and the automatic mends of the findings
// that have one, or the preview of those mends (nothing written). No mend
// removes a provider table Codex's sessions use (counted with `sessions`).
Task<Result<ConfigCheck>> check_codex_config(Context& ctx);
Task<Result<WriteResult>> fix_codex_config(Context& ctx, SessionIndex& sessions,
                                           std::vector<std::string> ids);
Task<Result<ConfigPreview>> preview_fix_codex_config(Context& ctx, SessionIndex& sessions,
                                                     std::vector<std::string> ids);

// open_path.cpp: shows config.toml, models.json or the Codex home in the
// file manager.
Task<Result<void>> open_path(Context& ctx, const std::string& text);

}  // namespace cxa::codexconfig
