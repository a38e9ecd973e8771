/*
 * Builds the Context by value from the default settings, the compiled target and the native
 * platform forms, leaving both directories as callbacks.
 */
#include "shell/gtk/app_context.hpp"

#include "core/build_target.hpp"
#include "core/settings.hpp"
#include "platform/platform_config.hpp"

namespace cxa::shell {

Context app_context() {
  Context ctx;
  ctx.settings = default_settings();
  ctx.target = compiled_target();
  ctx.platform = platform::native_platform();
  ctx.home_dir = [] { return lookup_home_dir(); };
  // Copied because ctx is a local: a lambda holding a reference to it would dangle after the
  // return.
  const auto flavor = ctx.platform.flavor;
  ctx.app_data_dir = [flavor] { return lookup_app_data_dir(flavor); };
  return ctx;
}

}  // namespace cxa::shell
