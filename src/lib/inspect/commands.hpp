#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::inspect {

Result<Json> get_system_status(Context& ctx);

}  // namespace cxa::inspect
