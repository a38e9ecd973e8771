#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "install/session_state.hpp"

namespace cxa::install {

Result<Json> get_install_packages(Context& ctx);
Result<InstallSessionSnapshot> get_install_session(Context& ctx);
Result<Json> download_install_packages(Context& ctx, std::vector<std::string> package_ids);
Result<Json> read_install_log(Context& ctx);
Result<void> open_install_log(Context& ctx);
Result<void> open_install_dir(Context& ctx);
Result<void> open_installer(Context& ctx, std::string package_id, std::string path);

}  // namespace cxa::install
