#include "assets/bridge_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/embedded_assets.hpp"

namespace cxa::bridge {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The scripts come from web/src/bridge; the names they use must be the ones
// the shell registers and the developer tool routes.
TEST(BridgeScript, TheEmbeddedScriptsUseTheHostsNames) {
  const std::string desktop = webkit_bridge_script();
  const std::string http = http_bridge_script();
  for (const std::string* script : {&desktop, &http}) {
    EXPECT_NE(script->find("\"__CODEX_BRIDGE__\""), std::string::npos) << *script;
  }
  EXPECT_NE(desktop.find(quoted(kMessageHandlerName)), std::string::npos) << desktop;
  EXPECT_NE(http.find(quoted(kInvokePath)), std::string::npos) << http;
  EXPECT_NE(http.find(quoted(kEventsPath)), std::string::npos) << http;
  EXPECT_EQ(desktop.find("EventSource"), std::string::npos) << "one transport per script";
}

TEST(BridgeScript, ThePrefetchLineNamesEachCommandAsJsonText) {
  const std::vector<std::string> commands{"get_system_status", "read_\"odd\"\\name"};
  EXPECT_EQ(prefetch_script(commands),
            "window.__CODEX_BRIDGE__.__prefetch([\"get_system_status\",\"read_"
            "\\\"odd\\\"\\\\name\"]);\n");
  EXPECT_EQ(prefetch_script({}), "");
  // The method it calls is the one the embedded bridge defines.
  EXPECT_NE(webkit_bridge_script().find("__prefetch"), std::string::npos);
}

TEST(BridgeScript, TheScriptsAreNotPageFiles) {
  EXPECT_EQ(assets::find_asset("/desktop.js"), nullptr);
  EXPECT_EQ(assets::find_asset("/http.js"), nullptr);
  EXPECT_NE(assets::find_asset_in(assets::embedded_bridge_scripts(), "/desktop.js"), nullptr);
}

}  // namespace
}  // namespace cxa::bridge
