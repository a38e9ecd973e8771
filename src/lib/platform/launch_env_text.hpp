#pragma once

// The texts of the login items that set the proxy variables again at every
// login. Built from the fixed variable names and the numeric port only.

#include <cstdint>
#include <string>
#include <string_view>

namespace cxa::platform {

inline constexpr std::string_view kLaunchAgentLabel = "bond.brelk.codex-proxy-env";
inline constexpr std::string_view kLaunchAgentFileName = "bond.brelk.codex-proxy-env.plist";
inline constexpr std::string_view kEnvironmentDFileName = "bond.brelk.codex-proxy-env.conf";

// "http://127.0.0.1:" followed by the port in decimal.
std::string loopback_proxy_url(std::uint16_t port);

// Escapes text for an XML element: "&" first, then "<", ">", '"' and "'".
std::string xml_escape(std::string_view text);

// "/bin/launchctl setenv NAME URL" for each variable, joined by "; ".
std::string launch_agent_login_command(std::uint16_t port);

// The LaunchAgent property list that runs the login command through
// "/bin/sh -lc" at load.
std::string launch_agent_plist(std::uint16_t port);

// The systemd environment.d file: a comment line and one NAME=URL line per
// variable, each ending with a line feed.
std::string environment_d_conf(std::uint16_t port);

}  // namespace cxa::platform
