/*
 * Assembles the backend from its options and takes it down again in a fixed order.
 */
#include "app/runtime.hpp"

#include "app/command_table.hpp"
#include "platform/platform_config.hpp"
#include "platform/user_dirs.hpp"

namespace cxa::app {

RuntimeOptions compiled_in_options() {
  return RuntimeOptions{.settings = default_settings(),
                        .target = compiled_target(),
                        .platform = platform::native_platform()};
}

Context build_context(RuntimeOptions options) {
  Context ctx;
  ctx.settings = std::move(options.settings);
  ctx.target = std::move(options.target);
  ctx.platform = std::move(options.platform);
  ctx.home_dir = [] { return platform::lookup_home_dir(); };
  // Captures the flavor by value, so the lookup does not refer to this local context after it is
  // returned.
  ctx.app_data_dir = [flavor = ctx.platform.flavor] {
    return platform::lookup_app_data_dir(flavor);
  };
  return ctx;
}

// Members are built in declaration order, so the sessions, pool and loop exist before the
// dispatcher that is given references to them.
Runtime::Runtime(RuntimeOptions options)
    : ctx_(build_context(std::move(options))),
      dispatcher_(ctx_, command_table(session_, sessions_), &loop_.context()) {
  ctx_.pool = &pool_;
}

Runtime::~Runtime() {
  loop_.stop();
  pool_.join();
  // What still waited goes while the context it may use is alive.
  loop_.close();
}

}  // namespace cxa::app
