#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cxa::http {

// Reads one environment variable; none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
EnvLookup process_env();

// The proxy choice for one request, handed to libcurl explicitly so that
// upper- and lower-case variables behave the same everywhere.
struct ProxyChoice {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // the NO_PROXY exception list, as written
};

// For a URL with scheme `scheme` ("https" or "http"): "<SCHEME>_PROXY", then
// "ALL_PROXY", each upper case first, then lower case; empty values count as
// unset. NO_PROXY / no_proxy go with a chosen proxy.
ProxyChoice choose_proxy(std::string_view scheme, const EnvLookup& env);

}  // namespace cxa::http
