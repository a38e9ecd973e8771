#pragma once

// The backend as the window and the developer tool start it: one context,
// the install session, the event loop, the worker pool and the dispatcher
// over the command table. Built in one place, so both front ends run the same backend.

#include <string_view>
#include <vector>

#include "codexconfig/session_index.hpp"
#include "core/build_target.hpp"
#include "core/io_loop.hpp"
#include "core/settings.hpp"
#include "core/worker_pool.hpp"
#include "install/session_state.hpp"
#include "platform/platform_config.hpp"
#include "runtime/context.hpp"
#include "runtime/dispatch.hpp"

namespace cxa::app {

inline constexpr unsigned kWorkerThreads = 4;

// What the front ends may choose; the rest of the context is the same for all.
struct RuntimeOptions {
  Settings settings;
  BuildTarget target;
  platform::PlatformConfig platform;
};

// The shipped values: compiled-in settings, the compile target, this
// system's platform forms.
RuntimeOptions compiled_in_options();

// A context over `options` whose home and application data directories are
// looked up (with the platform's forms) each time a command asks for them.
// Event sink and pool are left for the runtime to fill in.
Context build_context(RuntimeOptions options);

class Runtime {
 public:
  // Starts the loop's and the workers' threads: a process that waits for
  // signals on one thread blocks them before this.
  explicit Runtime(RuntimeOptions options);
  // Quits promptly: the loop stops (dropping every wait still in flight:
  // requests, child processes, watches), then the workers finish the piece
  // of CPU work each may be doing.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[nodiscard]] Context& context() { return ctx_; }
  [[nodiscard]] Dispatcher& dispatcher() { return dispatcher_; }

  // Where events go from now on; call before the first command runs.
  void set_event_sink(EventSink sink) { ctx_.emit = std::move(sink); }

 private:
  install::SessionStore session_;
  codexconfig::SessionIndex sessions_;
  WorkerPool pool_{kWorkerThreads};
  IoLoop loop_;
  Context ctx_;
  Dispatcher dispatcher_;
};

}  // namespace cxa::app
