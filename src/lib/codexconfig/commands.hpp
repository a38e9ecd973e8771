#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include <string>

#include "codexconfig/config_state.hpp"
#include "codexconfig/newapi.hpp"
#include "codexconfig/write_result.hpp"
#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

Result<CodexConfigState> read_codex_config(Context& ctx);
Result<WriteResult> write_deepseek_config(Context& ctx, const std::string& api_key);
Result<NewApiStatus> get_newapi_status(Context& ctx);
Result<ModelListResult> list_newapi_models(Context& ctx, const std::string& token);
Result<WriteResult> write_newapi_config(Context& ctx, const std::string& token,
                                        const std::string& model);
Result<WriteResult> restore_backup(Context& ctx, const std::string& backup_name);
Result<void> open_path(Context& ctx, const std::string& path);

}  // namespace cxa::codexconfig
