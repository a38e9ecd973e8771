/*
 * Builds the one Host and Origin value that match the server's port and compares request headers
 * with them byte for byte, so "localhost:PORT" is not the server's own host. Both strings derive
 * from port, which must hold the bound port before a check can match.
 */
#include "loopback_guard.hpp"

#include <algorithm>
#include <cctype>

#include "assets/bridge_script.hpp"

namespace cxa::dev {

std::string LoopbackGuard::authority() const { return "127.0.0.1:" + std::to_string(port); }

std::string LoopbackGuard::origin() const { return "http://" + authority(); }

bool LoopbackGuard::is_own_host(std::string_view host_header) const {
  return host_header == authority();
}

bool LoopbackGuard::is_own_origin(std::string_view origin_header) const {
  return origin_header == origin();
}

bool LoopbackGuard::may_reach_bridge(std::string_view path, std::string_view method,
                                     bool has_origin, std::string_view origin_header) const {
  // An empty origin_header is refused here, since origin() is never empty.
  if (path == bridge::kInvokePath && method == "POST") return is_own_origin(origin_header);
  if (path == bridge::kEventsPath) return !has_origin || is_own_origin(origin_header);
  return true;
}

bool is_json_content_type(std::string_view content_type) {
  // Without a ';' find gives npos and substr keeps the whole value. "Application/JSON ;
  // charset=utf-8" is cut to "Application/JSON ", then trimmed and matched.
  std::string_view media = content_type.substr(0, content_type.find(';'));
  while (!media.empty() && std::isspace(static_cast<unsigned char>(media.front()))) {
    media.remove_prefix(1);
  }
  while (!media.empty() && std::isspace(static_cast<unsigned char>(media.back()))) {
    media.remove_suffix(1);
  }
  constexpr std::string_view kJson = "application/json";
  // Only the header's side is lowered, so kJson must stay lower case.
  return std::ranges::equal(media, kJson, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace cxa::dev
