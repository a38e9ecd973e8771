// codex-assistant-dev: runs the app's commands without the window, for tests
// and reviewers. Shares every line of backend code with the app; only the
// transport differs (stdout/stderr for invoke, loopback HTTP for serve).
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>

#include "app/command_table.hpp"
#include "app/contract.hpp"
#include "assets/bridge_protocol.hpp"
#include "core/json_parse.hpp"
#include "core/worker_pool.hpp"
#include "install/session_state.hpp"
#include "options.hpp"
#include "runtime/context.hpp"
#include "runtime/dispatch.hpp"
#include "serve.hpp"
#include "shutdown_signals.hpp"

namespace {

cxa::app::RuntimeOptions runtime_options(const cxa::dev::Options& options, cxa::Settings settings) {
  cxa::app::RuntimeOptions chosen = cxa::app::compiled_in_options();
  chosen.settings = std::move(settings);
  if (options.macos_target) chosen.target = cxa::macos_arm64_target();
  if (options.platform_bin) {
    chosen.platform.flavor = cxa::platform::Flavor::macos;
    chosen.platform.bin_dir = options.platform_bin;
  }
  return chosen;
}

int run_invoke(cxa::app::Runtime& runtime, const cxa::dev::Options& options) {
  const auto parsed_args = cxa::parse_json(options.args_json);
  if (!parsed_args) {
    std::cerr << "codex-assistant-dev: JSON-ARGS is not JSON\n";
    return 2;
  }
  std::mutex stderr_mutex;
  runtime.set_event_sink([&stderr_mutex](std::string_view event, const cxa::Json& payload) {
    cxa::Json line = cxa::Json::object();
    line["event"] = event;
    line["payload"] = payload;
    const std::lock_guard lock(stderr_mutex);
    std::cerr << cxa::bridge::json_text(line) << '\n';  // std::cerr writes through at once
  });
  std::promise<cxa::Answer> answered;
  auto answer_future = answered.get_future();
  const bool known = runtime.dispatcher().dispatch(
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

// The contract as JSON on stdout, for the page's type generator.
int run_describe() {
  cxa::install::SessionStore session;
  cxa::codexconfig::SessionIndex sessions;
  const auto contract = cxa::app::describe_contract(cxa::app::command_table(session, sessions));
  if (!contract) {
    std::cerr << "codex-assistant-dev: " << contract.error().display_text() << "\n";
    return 1;
  }
  std::cout << contract->dump(2) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto options = cxa::dev::parse_options(arguments);
  if (!options) {
    std::cerr << "codex-assistant-dev: " << options.error() << "\n" << cxa::dev::kUsage;
    return 2;
  }
  if (options->action == "describe") return run_describe();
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
  cxa::app::Runtime runtime(runtime_options(*options, std::move(settings)));

  const int status = options->action == "invoke" ? run_invoke(runtime, *options)
                                                 : cxa::dev::run_serve(runtime, options->port);
  // Detached watches may still hold timers; they end with the process.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
