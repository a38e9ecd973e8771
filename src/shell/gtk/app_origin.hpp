#pragma once

#include <string>
#include <string_view>

namespace cxa::shell {

// The page is served from its own scheme: codex-app://app/index.html, ….
inline constexpr std::string_view kAppScheme = "codex-app";
inline constexpr std::string_view kAppOrigin = "codex-app://app";

// The address of a page file: kAppOrigin + `path` ("/index.html").
std::string app_uri(std::string_view path);

// Whether `uri` lies in the app's own origin. WebKit hands over canonical
// URIs (scheme and host in lower case), so this is an exact prefix test that
// must end at the authority: "codex-app://app.example/" or
// "codex-app://app@example/" are other origins.
bool is_app_origin(std::string_view uri);

}  // namespace cxa::shell
