// Which addresses count as the app's own page: the view navigates only
// within it and answers page calls only while it shows it.
#include <gtest/gtest.h>

#include "shell/gtk/app_origin.hpp"

namespace cxa::shell {
namespace {

TEST(AppOrigin, OnlyTheAppSchemeAndHostBelong) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"codex-app://app/index.html", true},
      {"codex-app://app/assets/index-3f2a.js", true},
      {"codex-app://app/", true},
      {"codex-app://app", true},
      {"codex-app://app?x=1", true},
      {"codex-app://app#top", true},
      {"codex-app://application/index.html", false},
      {"codex-app://app.example.com/index.html", false},
      {"codex-app://app@example.com/index.html", false},
      {"codex-app://app:8080/index.html", false},
      {"codex-app://other/index.html", false},
      {"https://app/index.html", false},
      {"http://127.0.0.1/", false},
      {"about:blank", false},
      {"file:///index.html", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) {
    EXPECT_EQ(is_app_origin(uri), expected) << uri;
  }
  EXPECT_EQ(app_uri("/index.html"), "codex-app://app/index.html");
}

}  // namespace
}  // namespace cxa::shell
