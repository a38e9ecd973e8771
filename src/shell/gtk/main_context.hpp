#pragma once

#include <functional>

namespace cxa::shell {

// Runs `task` on the GTK main thread at its next turn, from any thread.
// Tasks posted from one thread run in the order they were posted. Always
// queued, never run in place: a worker must not run GTK code even while the
// main loop happens to be idle.
void post_to_main(std::function<void()> task);

}  // namespace cxa::shell
