#pragma once

#include <string_view>

#include "core/result.hpp"
#include "core/settings.hpp"

namespace cxa {

// The rule every outbound address passes: an absolute URL by the WHATWG
// rules, scheme "https", and a host byte-equal to one of the allowed hosts.
// Fails with invalid_url, https_required or host_not_allowed.
Result<void> ensure_allowed_url(const Settings& settings, std::string_view url);

// The same rule for every redirect hop of a request the rule governs, as
// the HTTP client's redirect check. `settings` must outlive the request.
inline auto url_rule_for_redirects(const Settings& settings) {
  return [&settings](std::string_view url) { return ensure_allowed_url(settings, url); };
}

}  // namespace cxa
