#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::shell {

// The window's command line. With no arguments the app runs as shipped.
// `--automation` lets a WebDriver session (WebKitWebDriver) drive the window;
// only beside it do the test options below count, so that a driven window can
// be pointed at local stand-ins for the outside services:
//   --settings FILE        endpoint settings, allowed hosts, extra CA bundle
//   --target macos-arm64   report the macOS Apple-silicon build-target values
//   --platform-bin DIR     use the macOS platform forms with tools from DIR
struct LaunchOptions {
  bool automation = false;
  std::optional<std::filesystem::path> settings_file;
  bool macos_target = false;
  std::optional<std::filesystem::path> platform_bin;
};

// The arguments after the program name, once GTK has taken its own.
std::expected<LaunchOptions, std::string> parse_launch_options(
    const std::vector<std::string>& args);

// The variable that permits automation in a copy of the app that does not
// run from the build tree it was compiled in (the Debian package, `make
// install`): test harnesses set it, nothing else does. That is enough: a
// stray argument in a launcher, desktop entry or handed-on command line
// cannot open the window to a driver by itself, and whoever controls a
// program's environment can already run code in it (LD_PRELOAD and the like),
// so the variable grants nothing such a person lacks.
inline constexpr std::string_view kAutomationTestEnv = "CXA_AUTOMATION_TESTS";

// Why automation is refused, or nothing when it may go ahead. A copy in its
// build tree may always be driven; any other copy only with the variable set
// to "1" (`testing_env` is its value, null when unset).
std::optional<std::string> automation_refusal(bool in_build_tree, const char* testing_env);

}  // namespace cxa::shell
