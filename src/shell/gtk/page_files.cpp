/*
 * Serves page files from the embedded assets.
 */
#include "shell/gtk/page_files.hpp"

#include "assets/embedded_assets.hpp"

namespace cxa::shell {

PageFiles embedded_page_files() {
  return [](std::string_view path) -> std::optional<PageFile> {
    const assets::Asset* asset = assets::find_asset(path);
    if (asset == nullptr) return std::nullopt;
    auto body = assets::decompress(*asset);
    // A failed decompression gives the same empty result as an unknown path, so callers cannot
    // tell them apart.
    if (!body) return std::nullopt;
    return PageFile{std::move(*body), std::string(asset->mime)};
  };
}

}  // namespace cxa::shell
