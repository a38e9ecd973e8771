#pragma once

namespace cxa::shell {

// Starts the application: the context from the compiled-in configuration,
// the empty install session, the command table as the only handler of page
// calls, the main window, then the setup step and the event loop. Ends the
// process when the window closes (status 0) or start-up fails (a diagnostic
// on standard error, status 1); downloads and watches in flight end with it.
[[noreturn]] void run(int argc, char** argv);

}  // namespace cxa::shell
