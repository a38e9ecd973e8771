#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

Result<Json> read_codex_config(Context& ctx);
Result<Json> write_deepseek_config(Context& ctx, std::string api_key);
Result<Json> get_newapi_status(Context& ctx);
Result<Json> list_newapi_models(Context& ctx, std::string token);
Result<Json> write_newapi_config(Context& ctx, std::string token, std::string model);
Result<Json> restore_backup(Context& ctx, std::string backup_name);
Result<void> open_path(Context& ctx, std::string path);

}  // namespace cxa::codexconfig
