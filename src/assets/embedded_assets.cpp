/*
 * Looks up embedded files by exact path, unpacks them with Brotli, and builds the page's content
 * security policy from the settings. A lookup returns a pointer into the table and unpacks
 * nothing, so an unknown path and damaged data show up at separate steps.
 */
#include "assets/embedded_assets.hpp"

#include <brotli/decode.h>

namespace cxa::assets {

const Asset* find_asset_in(std::span<const Asset> table, std::string_view path) {
  for (const Asset& asset : table) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

const Asset* find_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  return find_asset_in(embedded_assets(), path);
}

std::optional<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the buffer's capacity and comes out as the bytes written; a stream shorter than
  // asset.size decodes successfully, so the count is checked too.
  std::size_t decoded = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::string content_security_policy(const Settings& settings) {
  std::string policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; connect-src 'self'";
  // The origins extend connect-src only because it is the last directive in the text above.
  for (const std::string* url : {&settings.deepseek_api_base_url,
                                 &settings.deepseek_setup_script_url, &settings.newapi_base_url}) {
    policy += ' ';
    policy += url_origin(*url);
  }
  return policy;
}

}  // namespace cxa::assets
