/*
 * Joins paths onto the app origin and tests whether a URI belongs to it.
 */
#include "shell/gtk/app_origin.hpp"

namespace cxa::shell {

std::string app_uri(std::string_view path) {
  std::string uri(kAppOrigin);
  uri += path;
  return uri;
}

bool is_app_origin(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace cxa::shell
