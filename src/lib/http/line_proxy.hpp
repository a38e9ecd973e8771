#pragma once

// The proxy Codex takes to a line, as a pure function of its inputs, so the
// assistant's own requests to that line can take the same path. Codex
// (checked on 0.177.3 with a recording proxy) starts with the variables of
// the Codex home's .env set over its environment, name by name (a name the
// file assigns replaces the environment's value of that very name; other
// spellings stay), and then picks as its HTTP client does:
//   - for https: HTTPS_PROXY, else https_proxy; the first of the two that is
//     set counts even when empty, and an empty one means none of its own;
//   - without one of its own, ALL_PROXY, else all_proxy, by the same rule;
//   - NO_PROXY, else no_proxy (same rule), lists the hosts reached directly.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "http/proxy_env.hpp"

namespace cxa::http {

// Which of the two places named the chosen proxy.
enum class ProxySource { codex_env_file, environment };

struct LineProxy {
  std::string proxy;  // the proxy URL as written; empty: directly
  ProxySource source = ProxySource::environment;

  [[nodiscard]] bool direct() const { return proxy.empty(); }
  // The choice for Request::proxy: this proxy, or none at all.
  [[nodiscard]] ProxyChoice choice() const { return ProxyChoice{.proxy = proxy, .no_proxy = {}}; }
  bool operator==(const LineProxy&) const = default;
};

// The proxy for `url` (its scheme decides between HTTPS_PROXY and
// HTTP_PROXY). `env_file`: the value the Codex home's .env assigns to a
// name, none when it assigns none; `environment`: the process environment.
LineProxy proxy_for_line(std::string_view url, const EnvLookup& environment,
                         const EnvLookup& env_file);

// Whether NO_PROXY's list `no_proxy` exempts `host` (as a URL names it, an
// IPv6 address with or without brackets): comma-separated entries, white
// space trimmed; "*" exempts every host; an IP address or IPv4 CIDR block
// matches IP hosts; a name matches itself and its subdomains (a leading "."
// changes nothing), case-insensitively, a trailing dot of the host ignored.
bool no_proxy_exempts(std::string_view no_proxy, std::string_view host);

// "host:port" of a proxy URL for messages (no scheme, no user information).
std::string proxy_address(std::string_view proxy_url);

// How a proxy failed a request that went through it.
enum class ProxyFault {
  unreachable,  // nothing accepts connections there, or its name does not resolve
  refused,      // it answered the tunnel request with an error status
  auth,         // it asked for credentials (407)
};

// The user error for a proxy fault, in Chinese with one next step, naming
// the proxy ("127.0.0.1:7890"): code proxy_unreachable, proxy_refused (with
// the proxy's status) or proxy_auth_required; `detail` is the client's own
// text, redacted here.
AppError proxy_fault_error(ProxyFault fault, std::string_view proxy_address, long status,
                           std::string_view detail);

// Whether `error` is one of proxy_fault_error's.
bool is_proxy_fault(const AppError& error);

}  // namespace cxa::http
