#pragma once

#include <vector>

#include "codexconfig/session_index.hpp"
#include "install/session_state.hpp"
#include "runtime/dispatch.hpp"

namespace cxa::app {

// Every command, in the order the handler lists them; the install commands
// keep their state in `session`, the session count what it has read in
// `sessions`; both must outlive the table.
std::vector<Command> command_table(install::SessionStore& session,
                                   codexconfig::SessionIndex& sessions);

}  // namespace cxa::app
