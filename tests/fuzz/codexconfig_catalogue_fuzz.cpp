// Feeds arbitrary scripts to the cut of the DeepSeek model catalogue. A cut
// catalogue must come after the start marker's line, end right before a line
// that starts with the end marker, carry no white space at either end, and
// survive the catalogue check without crashing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codexconfig/deepseek_catalogue.hpp"
#include "fuzz_require.hpp"

using cxa::fuzz::require;

namespace {

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const auto catalogue = cxa::codexconfig::extract_models_catalogue(script);
  const std::size_t start = script.find(cxa::codexconfig::kCatalogueStartMarker);
  if (!catalogue) {
    require(catalogue.error().code() == "official_catalog_missing");
    return 0;
  }
  require(start != std::string_view::npos);
  const std::size_t body = script.find('\n', start) + 1;
  const std::size_t end = script.find(cxa::codexconfig::kCatalogueEndMarker, body);
  require(end != std::string_view::npos);
  require(script.substr(body, end - body).find(*catalogue) != std::string_view::npos);
  if (!catalogue->empty()) {
    require(!is_ascii_space(catalogue->front()) && !is_ascii_space(catalogue->back()));
  }
  const auto checked = cxa::codexconfig::check_models_catalogue(*catalogue);
  require(checked || checked.error().code() == "json_error" ||
          checked.error().code() == "official_catalog_invalid");
  return 0;
}
