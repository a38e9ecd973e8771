#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include "core/context.hpp"
#include "core/result.hpp"
#include "inspect/system_status.hpp"

namespace cxa::inspect {

Result<SystemStatus> get_system_status(Context& ctx);

}  // namespace cxa::inspect
