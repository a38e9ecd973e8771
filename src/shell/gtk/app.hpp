#pragma once

namespace cxa::shell {

// Builds the context from the compiled-in settings, opens the main window
// and runs the event loop. Returns the process exit status.
int run(int argc, char** argv);

}  // namespace cxa::shell
