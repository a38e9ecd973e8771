#include "shell/gtk/app.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "app/early_calls.hpp"
#include "app/runtime.hpp"
#include "assets/embedded_assets.hpp"
#include "core/build_target.hpp"
#include "core/identity.hpp"
#include "core/settings.hpp"
#include "shell/gtk/build_tree.hpp"
#include "shell/gtk/launch_options.hpp"
#include "shell/gtk/shell.hpp"
#include "shell/gtk/system_fonts.hpp"

namespace cxa::shell {
namespace {

[[noreturn]] void end_process(int status) {
  // Workers may still hold downloads and watch timers: they end with the
  // process, so no destructor waits for them.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void fail_start(const std::string& diagnostic) {
  std::cerr << "codex-assistant: " << diagnostic << "\n";
  end_process(1);
}

// Runs once the main window exists and before any page call is served.
std::expected<void, std::string> setup(Shell& shell) {
  GtkWindow* main_window = shell.window(kWindowLabel);
  if (main_window == nullptr) return std::unexpected(std::string("the main window is missing"));
  gtk_window_set_title(main_window, std::string(kWindowTitle).c_str());
  return {};
}

// The backend's options: as shipped, or pointed at the test options' stand-ins.
std::expected<app::RuntimeOptions, std::string> runtime_options(const LaunchOptions& launch) {
  app::RuntimeOptions chosen = app::compiled_in_options();
  if (launch.settings_file) {
    auto loaded = load_settings_overrides(*launch.settings_file, std::move(chosen.settings));
    if (!loaded) return std::unexpected(loaded.error().display_text());
    chosen.settings = std::move(*loaded);
  }
  if (launch.macos_target) chosen.target = macos_arm64_target();
  if (launch.platform_bin) {
    chosen.platform.flavor = platform::Flavor::macos;
    chosen.platform.bin_dir = launch.platform_bin;
  }
  return chosen;
}

// The command line after GTK has taken its own arguments.
LaunchOptions launch_options(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parse_launch_options(args);
  if (!parsed) fail_start(parsed.error());
  if (parsed->automation) {
    const char* testing =
        std::getenv(std::string(kAutomationTestEnv).c_str());  // NOLINT(concurrency-mt-unsafe)
    if (auto refused = automation_refusal(running_from_build_tree(), testing)) fail_start(*refused);
  }
  return *parsed;
}

}  // namespace

void run(int argc, char** argv) {
  // Resolving the page's faces asks fontconfig a few questions: beside
  // GTK's start rather than before the page's load.
  auto faces = std::async(std::launch::async, &system_faces_sheet);
  g_set_prgname(std::string(kAppIdentifier).c_str());
  g_set_application_name(std::string(kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) fail_start("cannot open the display (is DISPLAY set?)");
  // GTK would capitalise the program name for the class half of WM_CLASS;
  // the desktop entry's StartupWMClass names the identifier as it is.
  gdk_set_program_class(std::string(kAppIdentifier).c_str());

  const LaunchOptions launch = launch_options(argc, argv);
  auto options = runtime_options(launch);
  if (!options) fail_start(options.error());

  app::Runtime runtime(std::move(*options));
  Shell shell(ShellConfig{main_window_config(), embedded_page_files(),
                          assets::content_security_policy(runtime.context().settings), faces.get(),
                          launch.automation},
              runtime.dispatcher());
  runtime.set_event_sink(
      [&shell](std::string_view event, const Json& payload) { shell.emit(event, payload); });

  // The page's first refresh runs while WebKit starts its processes and
  // loads the page, instead of after.
  app::EarlyCalls early(
      [&runtime](std::string_view name, const Json& args, Responder respond) {
        return runtime.dispatcher().dispatch(name, args, std::move(respond));
      },
      app::kFirstRefreshCommands, app::kEarlyAnswerLifetime);
  if (auto opened = shell.open(&early); !opened) fail_start(opened.error());
  if (auto ready = setup(shell); !ready) fail_start(ready.error());
  shell.run();
  end_process(0);
}

}  // namespace cxa::shell
