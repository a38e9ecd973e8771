/*
 * Holds the parsed command line and the usage text printed when parsing fails. Fields an action
 * does not use keep their defaults.
 */
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cxa::dev {

struct Options {
  std::optional<std::filesystem::path> settings_file;
  bool macos_target = false;
  std::optional<std::filesystem::path> platform_bin;
  std::string action;  // "invoke" or "serve"
  std::string command;
  // An invoke without JSON-ARGS thus sends an empty object, which still parses as JSON.
  std::string args_json = "{}";
  // Stays 0 when --port is not given; parsing accepts 0 to 65535.
  int port = 0;
};

// Expects the arguments without the program name; the error is a message without a trailing
// newline.
std::expected<Options, std::string> parse_options(const std::vector<std::string>& argv);

inline constexpr const char* kUsage =
    "usage: codex-assistant-dev [OPTIONS] invoke COMMAND [JSON-ARGS]\n"
    "       codex-assistant-dev [OPTIONS] serve [--port N]\n"
    "       codex-assistant-dev describe   print the bridge's contract as JSON\n"
    "OPTIONS: --settings FILE        JSON endpoint settings, allowed hosts, extra CA bundle\n"
    "         --target macos-arm64   report the macOS Apple-silicon build-target values\n"
    "         --platform-bin DIR     use the macOS platform forms with tools from DIR\n";

}  // namespace cxa::dev
