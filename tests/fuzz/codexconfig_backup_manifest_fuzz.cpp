// Feeds arbitrary manifest texts to the backup manifest reader. Reading never
// throws; what it reads writes back as a manifest that reads the same.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codexconfig/backup_manifest.hpp"
#include "fuzz_require.hpp"

using cxa::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = cxa::codexconfig::parse_manifest(text);
  if (!manifest) {
    require(manifest.error().code() == "json_error");
    return 0;
  }
  const auto again = cxa::codexconfig::parse_manifest(cxa::codexconfig::manifest_text(*manifest));
  require(again.has_value());
  require(again->config_existed == manifest->config_existed);
  require(again->models_existed == manifest->models_existed);
  require(again->created_at == manifest->created_at);
  return 0;
}
