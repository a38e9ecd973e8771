// codex-assistant-dev: runs the app's commands without the window, for tests
// and reviewers. Shares every line of backend code with the app; only the
// transport differs (stdout/stderr for invoke, loopback HTTP for serve).
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>

#include "assets/bridge_protocol.hpp"
#include "core/command_table.hpp"
#include "core/context.hpp"
#include "core/dispatch.hpp"
#include "core/json_parse.hpp"
#include "core/worker_pool.hpp"
#include "install/session_state.hpp"
#include "options.hpp"
#include "serve.hpp"
#include "shutdown_signals.hpp"

namespace {

cxa::Context build_context(const cxa::dev::Options& options, cxa::Settings settings) {
  cxa::Context ctx;
  ctx.settings = std::move(settings);
  ctx.target = options.macos_target ? cxa::macos_arm64_target() : cxa::compiled_target();
  ctx.platform = cxa::platform::native_platform();
  if (options.platform_bin) {
    ctx.platform.flavor = cxa::platform::Flavor::macos;
    ctx.platform.bin_dir = options.platform_bin;
  }
  ctx.home_dir = [] { return cxa::lookup_home_dir(); };
  const auto flavor = ctx.platform.flavor;
  ctx.app_data_dir = [flavor] { return cxa::lookup_app_data_dir(flavor); };
  return ctx;
}

int run_invoke(cxa::Context& ctx, cxa::Dispatcher& dispatcher, const cxa::dev::Options& options) {
  const auto parsed_args = cxa::parse_json(options.args_json);
  if (!parsed_args) {
    std::cerr << "codex-assistant-dev: JSON-ARGS is not JSON\n";
    return 2;
  }
  std::mutex stderr_mutex;
  ctx.emit = [&stderr_mutex](std::string_view event, const cxa::Json& payload) {
    cxa::Json line = cxa::Json::object();
    line["event"] = event;
    line["payload"] = payload;
    const std::lock_guard lock(stderr_mutex);
    std::cerr << cxa::bridge::json_text(line) << '\n';  // std::cerr writes through at once
  };
  std::promise<cxa::Answer> answered;
  auto answer_future = answered.get_future();
  const bool known = dispatcher.dispatch(
      options.command, *parsed_args,
      [&answered](cxa::Answer answer) { answered.set_value(std::move(answer)); });
  if (!known) {
    std::cout << cxa::bridge::json_text(cxa::Json(cxa::unknown_command_fault(options.command)))
              << '\n';
    return 1;
  }
  const cxa::Answer answer = answer_future.get();
  {
    const std::lock_guard lock(stderr_mutex);
    // Details may hold paths that are not UTF-8; they print with U+FFFD.
    std::cout << cxa::bridge::json_text(answer.value) << '\n';
  }
  return answer.succeeded() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto options = cxa::dev::parse_options(arguments);
  if (!options) {
    std::cerr << "codex-assistant-dev: " << options.error() << "\n" << cxa::dev::kUsage;
    return 2;
  }
  cxa::Settings settings = cxa::default_settings();
  if (const std::optional<std::filesystem::path>& file = options->settings_file; file) {
    auto loaded = cxa::load_settings_overrides(*file, std::move(settings));
    if (!loaded) {
      std::cerr << "codex-assistant-dev: " << loaded.error().display_text() << "\n";
      return 2;
    }
    settings = std::move(*loaded);
  }

  // Before any thread starts, so that only serve's waiter takes the signals.
  if (options->action == "serve") cxa::dev::block_shutdown_signals();
  cxa::install::SessionStore session;
  cxa::WorkerPool pool(4);
  cxa::Context ctx = build_context(*options, std::move(settings));
  ctx.pool = &pool;
  ctx.session = &session;
  cxa::Dispatcher dispatcher(ctx, cxa::command_table());

  const int status = options->action == "invoke"
                         ? run_invoke(ctx, dispatcher, *options)
                         : cxa::dev::run_serve(ctx, dispatcher, options->port);
  // Detached watches may still hold timers; they end with the process.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
