/*
 * Parses the command line in one pass with a single index: leading options first, then the action,
 * then that action's own arguments. Each step leaves the index on the next unread argument, so
 * whatever remains at the end is an error. The first problem found is returned as text for the
 * caller to print.
 */
#include "options.hpp"

#include <charconv>

namespace cxa::dev {

std::expected<Options, std::string> parse_options(const std::vector<std::string>& argv) {
  Options options;
  std::size_t i = 0;
  // Moves i onto the value and leaves it there; the loop's ++i then steps past it. For "--target
  // macos-arm64 serve" the next argument read is "serve".
  const auto value_of = [&](const std::string& flag) -> std::expected<std::string, std::string> {
    if (i + 1 >= argv.size()) return std::unexpected(flag + " needs a value");
    return argv[++i];
  };
  for (; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--settings") {
      auto value = value_of(arg);
      if (!value) return std::unexpected(value.error());
      options.settings_file = *value;
    } else if (arg == "--target") {
      auto value = value_of(arg);
      if (!value) return std::unexpected(value.error());
      if (*value != "macos-arm64") return std::unexpected("unknown target " + *value);
      options.macos_target = true;
    } else if (arg == "--platform-bin") {
      auto value = value_of(arg);
      if (!value) return std::unexpected(value.error());
      // Made absolute at once, against the directory current during parsing.
      options.platform_bin = std::filesystem::absolute(*value);
    } else {
      break;
    }
  }
  if (i >= argv.size()) return std::unexpected("missing action");
  options.action = argv[i++];
  if (options.action == "invoke") {
    if (i >= argv.size()) return std::unexpected("invoke needs a command name");
    options.command = argv[i++];
    if (i < argv.size()) options.args_json = argv[i++];
  } else if (options.action == "serve") {
    if (i < argv.size() && argv[i] == "--port") {
      if (i + 1 >= argv.size()) return std::unexpected("--port needs a value");
      const std::string& text = argv[i + 1];
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.port);
      // from_chars accepts a leading minus and stops at the first non-digit, so "-1" needs the
      // range check and "80x" the end check.
      if (ec != std::errc{} || end != text.data() + text.size() || options.port < 0 ||
          options.port > 65535) {
        return std::unexpected("bad port " + text);
      }
      i += 2;
    }
  } else if (options.action != "describe") {
    return std::unexpected("unknown action " + options.action);
  }
  // Also rejects options placed after the action, such as "describe --settings".
  if (i != argv.size()) return std::unexpected("unexpected argument " + argv[i]);
  return options;
}

}  // namespace cxa::dev
