#pragma once

#include "core/context.hpp"

namespace cxa::shell {

// The app's context from compiled-in values only: the shipped settings, the
// build target, this system's platform forms. Reads nothing at start-up; the
// directories are looked up when a command asks for them.
Context app_context();

}  // namespace cxa::shell
