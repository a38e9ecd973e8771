/*
 * Turns the argument list into LaunchOptions or an error text, and separately decides whether
 * automation may go ahead. Parsing stops at the first argument it cannot accept.
 */
#include "shell/gtk/launch_options.hpp"

#include <string_view>

namespace cxa::shell {

std::expected<LaunchOptions, std::string> parse_launch_options(
    const std::vector<std::string>& args) {
  LaunchOptions options;
  bool test_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--automation") {
      options.automation = true;
      continue;
    }
    if (arg != "--settings" && arg != "--target" && arg != "--platform-bin") {
      return std::unexpected("unknown argument " + arg);
    }
    // The next argument is taken as the value whatever it looks like: "--settings --automation"
    // makes "--automation" the file name, so automation stays false and the check after the loop
    // rejects the line.
    if (i + 1 >= args.size()) return std::unexpected(arg + " needs a value");
    const std::string& value = args[++i];
    test_option = true;
    if (arg == "--settings") {
      options.settings_file = value;
    } else if (arg == "--target") {
      if (value != "macos-arm64") return std::unexpected("unknown target " + value);
      options.macos_target = true;
    } else {
      // Resolved against the working directory of this moment, so a later change of directory does
      // not move it.
      options.platform_bin = std::filesystem::absolute(value);
    }
  }
  // Checked after the loop, so "--automation" may stand before or after the test options.
  if (test_option && !options.automation) {
    return std::unexpected(
        std::string("--settings, --target and --platform-bin go only with --automation"));
  }
  return options;
}

std::optional<std::string> automation_refusal(bool in_build_tree, const char* testing_env) {
  if (in_build_tree) return std::nullopt;
  if (testing_env != nullptr && std::string_view(testing_env) == "1") return std::nullopt;
  // An installed copy: a stray switch in a launcher or desktop entry must
  // not hand the window to whatever connects.
  return "--automation is for tests: an installed copy takes it only with " +
         std::string(kAutomationTestEnv) + "=1 in the environment";
}

}  // namespace cxa::shell
