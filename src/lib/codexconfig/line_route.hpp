#pragma once

// The network path of a request to a configured line: the proxy Codex would
// take to it (http/line_proxy.hpp), with the Codex home's .env read as Codex
// reads it at start, and how that path is told to the user.

#include <string>
#include <string_view>

#include "codexconfig/codex_paths.hpp"
#include "http/line_proxy.hpp"

namespace cxa::codexconfig {

struct LineRoute {
  http::LineProxy proxy;
  // "直连", or "经由代理 127.0.0.1:7890（来自 ~/.codex/.env）" /
  // "经由代理 127.0.0.1:7890（来自环境变量）".
  std::string text;
};

// The route for `url` from a .env text (empty: no file) and the process
// environment. `env_file_shown` names the file in the text ("~/.codex/.env").
LineRoute line_route_from(std::string_view url, std::string_view env_file_text,
                          std::string_view env_file_shown, const http::EnvLookup& environment);

// Reads the Codex home's .env (blocking: call it on the pool); a .env that
// cannot be read assigns nothing, as for Codex.
LineRoute line_route(const CodexPaths& paths, std::string_view url);

}  // namespace cxa::codexconfig
