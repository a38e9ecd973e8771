/*
 * Picks the proxy for one request from environment variables reached through a lookup function, so
 * the same rules work on the process environment or any other source. choose_proxy tries the
 * scheme's own variable and then the general one.
 */
#include "http/proxy_env.hpp"

#include <cctype>
#include <cstdlib>
#include <initializer_list>

#include "core/text.hpp"

namespace cxa::http {
namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// The first of NAME and name that is set to a non-empty value.
std::optional<std::string> either_case(std::string_view name, const EnvLookup& env) {
  // Unlike first_set in line_proxy.cpp, an empty upper-case value does not end the search.
  for (const std::string& candidate : {upper(name), ascii_lower(name)}) {
    if (auto value = env(candidate); value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

EnvLookup process_env() {
  // The variable is read at each call, not captured when the lookup is made.
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ProxyChoice choose_proxy(std::string_view scheme, const EnvLookup& env) {
  ProxyChoice choice;
  // "https" gives "https_proxy", which either_case tries as HTTPS_PROXY and then https_proxy.
  auto proxy = either_case(std::string(scheme) + "_proxy", env);
  if (!proxy) proxy = either_case("all_proxy", env);
  if (!proxy) return choice;
  choice.proxy = std::move(*proxy);
  choice.no_proxy = either_case("no_proxy", env).value_or("");
  return choice;
}

}  // namespace cxa::http
