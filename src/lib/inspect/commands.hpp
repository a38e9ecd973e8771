#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (app/command_table.cpp).

#include "core/async.hpp"
#include "core/result.hpp"
#include "inspect/system_status.hpp"
#include "runtime/context.hpp"

namespace cxa::inspect {

// Assembles the status step by step; the checks run one after another. Fails
// only when the Codex home or the install workspace cannot be resolved.
Task<Result<SystemStatus>> get_system_status(Context& ctx);

}  // namespace cxa::inspect
