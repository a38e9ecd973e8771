#pragma once

#include <vector>

#include "install/session_state.hpp"
#include "runtime/dispatch.hpp"

namespace cxa::app {

// Every command, in the order the handler lists them; the install commands
// keep their state in `session`, which must outlive the table.
std::vector<Command> command_table(install::SessionStore& session);

}  // namespace cxa::app
