#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/settings.hpp"

namespace cxa::assets {

// One file of the built page, stored Brotli-compressed in the executable.
struct Asset {
  std::string_view path;  // "/index.html", "/assets/index-3f2a….js", …
  std::string_view mime;
  std::span<const unsigned char> brotli;
  std::size_t size;  // decompressed size
};

// The generated table (web_assets.cmake).
std::span<const Asset> embedded_assets();

// The bridge scripts built from web/src/bridge ("/desktop.js", "/http.js"),
// generated the same way but kept apart: they are never served as page files.
std::span<const Asset> embedded_bridge_scripts();

// The asset served at `path` ("/" means "/index.html"); none when unknown.
const Asset* find_asset(std::string_view path);

// The asset of `table` stored under `path`; none when unknown.
const Asset* find_asset_in(std::span<const Asset> table, std::string_view path);

// Decompresses an asset; none when the stored data is damaged.
std::optional<std::string> decompress(const Asset& asset);

// The page's content security policy: fixed sources plus the origins of the
// DeepSeek API base URL, the DeepSeek setup script URL and the NewAPI relay.
std::string content_security_policy(const Settings& settings);

}  // namespace cxa::assets
