/*
 * Puts the commands under their public names and hands each one's arguments on, unchanged, to the
 * function that does the work. Nothing is checked, caught or stored on the way: the Result that
 * comes back, value or error, is the callee's own, so a change in behaviour belongs there.
 */
#include "codexconfig/commands.hpp"

#include "codexconfig/backups.hpp"
#include "codexconfig/deepseek.hpp"
#include "codexconfig/open_path.hpp"

namespace cxa::codexconfig {

Result<CodexConfigState> read_codex_config(Context& ctx) { return read_config_state(ctx); }

Result<WriteResult> write_deepseek_config(Context& ctx, const std::string& api_key) {
  return configure_deepseek(ctx, api_key);
}

Result<NewApiStatus> get_newapi_status(Context& ctx) { return read_newapi_status(ctx); }

Result<ModelListResult> list_newapi_models(Context& ctx, const std::string& token) {
  return read_newapi_models(ctx, token);
}

Result<WriteResult> write_newapi_config(Context& ctx, const std::string& token,
                                        const std::string& model) {
  return configure_newapi(ctx, token, model);
}

Result<WriteResult> restore_backup(Context& ctx, const std::string& backup_name) {
  return restore_named_backup(ctx, backup_name);
}

Result<void> open_path(Context& ctx, const std::string& path) { return open_codex_path(ctx, path); }

}  // namespace cxa::codexconfig
