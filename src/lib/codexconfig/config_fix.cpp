#include "codexconfig/config_fix.hpp"

#include <algorithm>
#include <vector>

#include "codexconfig/toml_document.hpp"
#include "codexconfig/toml_layout.hpp"
#include "codexconfig/toml_text.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::string_view kProviders = "model_providers";
constexpr std::string_view kChat = "chat";
constexpr std::string_view kResponses = "responses";

// The provider's table, when model_providers.<id> is one.
toml::table* provider_table(toml::table& doc, const std::string& id) {
  auto* providers = doc.get_as<toml::table>(kProviders);
  return providers != nullptr ? providers->get_as<toml::table>(id) : nullptr;
}

bool is_chat(toml::table* provider) {
  if (provider == nullptr) return false;
  const auto* wire_api = provider->get_as<std::string>("wire_api");
  return wire_api != nullptr && wire_api->get() == kChat;
}

}  // namespace

Result<std::string> fix_wire_api_chat(std::string_view text) {
  toml::table doc = CXA_TRY(parse_toml(text));
  const auto layout = toml_layout::scan(text);
  if (!layout) {
    return fail(AppError::config_parse("the layout of the file could not be followed"));
  }

  // The value spans to replace, in file order, and the document they make.
  struct Span {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Span> spans;
  for (const auto& location : toml_layout::key_locations(*layout)) {
    const auto& path = location.path;
    if (location.is_header || path.size() != 3 || path[0] != kProviders || path[2] != "wire_api") {
      continue;
    }
    toml::table* provider = provider_table(doc, path[1]);
    if (!is_chat(provider)) continue;
    spans.push_back({location.value_begin, location.value_end});
    provider->insert_or_assign("wire_api", std::string(kResponses));
  }
  if (spans.empty()) return std::string(text);

  std::string fixed;
  std::size_t copied = 0;
  for (const Span& span : spans) {
    fixed.append(text.substr(copied, span.begin - copied));
    fixed += toml_basic_string(kResponses);
    copied = span.end;
  }
  fixed.append(text.substr(copied));

  const toml::table check = CXA_TRY(parse_toml(fixed));
  if (!same_toml_value(check, doc)) {
    return fail(AppError::config_parse("the mended file does not hold the intended values"));
  }
  return fixed;
}

}  // namespace cxa::codexconfig
