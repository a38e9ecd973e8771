#pragma once

#include <vector>

#include "runtime/dispatch.hpp"

namespace cxa::app {

// Every command, in the order the handler lists them.
std::vector<Command> command_table();

}  // namespace cxa::app
