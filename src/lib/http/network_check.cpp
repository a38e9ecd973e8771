#include "http/network_check.hpp"

#include "core/json_answer.hpp"
#include "core/redact.hpp"
#include "http/http_client.hpp"
#include "url/url_policy.hpp"

namespace cxa {

CXA_JSON_ANSWER(NetworkCheck, name, url, reachable, message)

Task<NetworkCheck> check_url(const Settings& settings, std::string name, std::string url) {
  NetworkCheck check{std::move(name), std::move(url), false, {}};
  if (!ensure_allowed_url(settings, check.url)) {
    check.message = "URL 不在允许列表。";
    co_return check;
  }
  // The head is enough: any status, after the redirects the profile allows,
  // means the service answered.
  auto fetching = http::fetch_head(settings, http::Profile::api, http::Request{check.url, {}});
  const auto head = co_await std::move(fetching);
  if (!head) {
    check.message = redact(head.error().display_text());
    co_return check;
  }
  check.reachable = true;
  check.message = "HTTP " + http::status_with_reason(head->status);
  co_return check;
}

}  // namespace cxa
