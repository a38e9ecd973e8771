#include "assets/bridge_script.hpp"

#include "assets/embedded_assets.hpp"
#include "core/json.hpp"

namespace cxa::bridge {
namespace {

// The scripts are written in TypeScript under web/src/bridge and built into
// one classic script per transport (web/scripts/build-bridge.mjs).
std::string embedded_script(std::string_view file) {
  const assets::Asset* asset = assets::find_asset_in(assets::embedded_bridge_scripts(), file);
  if (asset == nullptr) return {};
  return assets::decompress(*asset).value_or(std::string());
}

}  // namespace

std::string webkit_bridge_script() { return embedded_script("/desktop.js"); }

std::string http_bridge_script() { return embedded_script("/http.js"); }

std::string prefetch_script(std::span<const std::string> commands) {
  if (commands.empty()) return {};
  Json names = Json::array();
  for (const std::string& command : commands) names.push_back(command);
  return "window.__CODEX_BRIDGE__.__prefetch(" + names.dump() + ");\n";
}

}  // namespace cxa::bridge
