/*
 * Checks an address in the order of parsing, scheme and host, and returns the first failure.
 */
#include "url/url_policy.hpp"

#include <algorithm>

#include "url/whatwg_url.hpp"

namespace cxa {

Result<void> ensure_allowed_url(const Settings& settings, std::string_view url) {
  auto parsed = whatwg::parse_scheme_and_host(url);
  if (!parsed) return fail(AppError::user("invalid_url", "服务地址格式不正确。", parsed.error()));
  if (parsed->scheme != "https") {
    return fail(AppError::user("https_required", "服务地址必须使用 HTTPS。"));
  }
  const auto& hosts = settings.allowed_hosts;
  // An exact match on the parsed host: a listed name does not admit its subdomains, and an empty
  // list refuses every host.
  if (std::find(hosts.begin(), hosts.end(), parsed->host) == hosts.end()) {
    return fail(AppError::user("host_not_allowed", "服务地址不在允许列表中。", parsed->host));
  }
  return {};
}

}  // namespace cxa
