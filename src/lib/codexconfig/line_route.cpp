/*
 * Works out which proxy a request to a line goes through and words that choice for the user.
 * line_route does the I/O: it reads the .env file, shortens its path for display and takes the
 * process environment. It hands all of this to line_route_from, which touches no file and can be
 * called with given texts.
 */
#include "codexconfig/line_route.hpp"

#include "codexconfig/config_facts.hpp"
#include "core/display_text.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {

LineRoute line_route_from(std::string_view url, std::string_view env_file_text,
                          std::string_view env_file_shown, const http::EnvLookup& environment) {
  const auto assigned = env_file_assignments(env_file_text);
  // Holds `assigned` by reference, so this lookup must not be used after the function returns.
  const http::EnvLookup env_file =
      [&assigned](std::string_view name) -> std::optional<std::string> {
    const auto found = assigned.find(name);
    if (found == assigned.end()) return std::nullopt;
    return found->second;
  };
  LineRoute route{.proxy = http::proxy_for_line(url, environment, env_file), .text = "直连"};
  if (route.proxy.direct()) return route;
  route.text = "经由代理 " + http::proxy_address(route.proxy.proxy) +
               (route.proxy.source == http::ProxySource::codex_env_file
                    ? "（来自 " + std::string(env_file_shown) + "）"
                    : std::string("（来自环境变量）"));
  return route;
}

LineRoute line_route(const CodexPaths& paths, std::string_view url) {
  std::string text;
  // A failed read leaves `text` empty, which then assigns nothing.
  if (auto bytes = system::read_file_bytes(paths.env_path)) text = std::move(*bytes);
  // The Codex home is ~/.codex: the file is shown from the home directory.
  const std::filesystem::path relative =
      paths.env_path.lexically_relative(paths.codex_dir.parent_path());
  // With a codex_dir of /home/u/.codex, the file /home/u/.codex/.env is relative to /home/u as
  // .codex/.env and shows as ~/.codex/.env. An empty result or one starting with ".." lies outside
  // that home, so the path is shown in full.
  const std::string shown = relative.empty() || relative.native().starts_with("..")
                                ? display_path(paths.env_path)
                                : "~/" + display_path(relative);
  return line_route_from(url, text, shown, http::process_env());
}

}  // namespace cxa::codexconfig
