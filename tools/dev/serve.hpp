#pragma once

#include "app/runtime.hpp"

namespace cxa::dev {

// Serves the embedded page on http://127.0.0.1:PORT with the bridge object
// over loopback HTTP (calls as POST, events as server-sent events).
int run_serve(app::Runtime& runtime, int port);

}  // namespace cxa::dev
