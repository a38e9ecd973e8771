#pragma once

#include <string_view>

#include "core/result.hpp"
#include "core/settings.hpp"

namespace cxa {

// The rule every outbound address passes: an absolute URL by the WHATWG
// rules, scheme "https", and a host byte-equal to one of the allowed hosts.
// Fails with invalid_url, https_required or host_not_allowed.
Result<void> ensure_allowed_url(const Settings& settings, std::string_view url);

}  // namespace cxa
