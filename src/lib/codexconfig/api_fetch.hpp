#pragma once

// One GET with the API client profile, for the relay and the setup script.

#include <cstddef>
#include <string>

#include "core/async.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "http/http_client.hpp"

namespace cxa::codexconfig {

// Bodies larger than this are refused (a Network error) instead of being
// held in memory without bound.
inline constexpr std::size_t kMaxApiBody = std::size_t{16} << 20;

struct ApiReply {
  int status = 0;
  std::string body;  // read only for 2xx statuses

  [[nodiscard]] bool success() const { return status >= 200 && status <= 299; }
};

// Transport failures are Network errors; any status is a reply.
Task<Result<ApiReply>> fetch_api(const Settings& settings, http::Request request);

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_text(int status);

}  // namespace cxa::codexconfig
