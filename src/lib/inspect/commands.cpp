/*
 * Hands the status command on to system_status and returns its answer.
 */
#include "inspect/commands.hpp"

namespace cxa::inspect {

Result<SystemStatus> get_system_status(Context& ctx) { return system_status(ctx); }

}  // namespace cxa::inspect
