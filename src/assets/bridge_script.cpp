#include "assets/bridge_script.hpp"

#include "assets/embedded_assets.hpp"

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

}  // namespace cxa::bridge
