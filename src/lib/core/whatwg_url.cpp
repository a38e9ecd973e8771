/*
 * Splits an absolute URL into lower-cased scheme and host, or returns an error text.
 */
#include "core/whatwg_url.hpp"

namespace cxa::whatwg {

// Placeholder until the full parser lands: scheme and authority only.
std::expected<SchemeAndHost, std::string> parse_scheme_and_host(std::string_view input) {
  const std::size_t colon = input.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::unexpected("relative URL without a base");
  SchemeAndHost parts;
  for (char c : input.substr(0, colon)) parts.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::string_view rest = input.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (const auto port = rest.rfind(':'); port != std::string_view::npos) rest = rest.substr(0, port);
  if (rest.empty()) return std::unexpected("empty host");
  for (char c : rest) parts.host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return parts;
}

}  // namespace cxa::whatwg
