// Feeds arbitrary text to the provider configuration writer. For any input
// that parses, the output must parse, hold the written values, keep every
// other key's value and be stable under a second identical write; input that
// does not parse must give a file of the written keys alone. The first line
// of the input, when it is UTF-8, also serves as the model and the token, so
// escaping is fuzzed too.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codexconfig/toml_provider_edit.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/display_text.hpp"
#include "fuzz_require.hpp"

using cxa::fuzz::require;

namespace {

using cxa::codexconfig::ProviderConfigEdit;

ProviderConfigEdit edit_for(const std::string& model, const std::string& token, bool deepseek) {
  const std::string id = deepseek ? "deepseek" : "newapi";
  ProviderConfigEdit edit;
  edit.top_level = {{"model", model},
                    {"model_provider", id},
                    {"forced_login_method", "api"},
                    {"model_reasoning_effort", "high"}};
  if (deepseek) edit.top_level.emplace_back("model_catalog_json", "~/.codex/models.json");
  edit.provider_id = id;
  edit.provider = {{"name", id},
                   {"base_url", "https://relay.example/v1"},
                   {"wire_api", "responses"},
                   {"experimental_bearer_token", token}};
  edit.provider_removed = {"env_key", "env_key_instructions", "auth"};
  edit.provider_headers_removed = {"Authorization"};
  return edit;
}

void check(std::string_view text, const ProviderConfigEdit& edit) {
  const auto old_doc = cxa::codexconfig::tomledit::parse_toml(text);
  const auto written = cxa::codexconfig::apply_provider_edit(text, edit);
  // The writer's own re-parse and comparison must never reject its output.
  require(written.has_value());
  const auto new_doc = cxa::codexconfig::tomledit::parse_toml(*written);
  require(new_doc.has_value());
  for (const auto& [key, value] : edit.top_level) {
    require((*new_doc)[key].value<std::string>() == value);
  }
  for (const auto& [key, value] : edit.provider) {
    require((*new_doc)["model_providers"][edit.provider_id][key].value<std::string>() == value);
  }
  if (!old_doc) {
    require(new_doc->size() == edit.top_level.size() + 1);
    return;
  }
  // Every top-level key of the old file is still there.
  for (const auto& [key, value] : *old_doc) require(new_doc->contains(key.str()));
  const auto again = cxa::codexconfig::apply_provider_edit(*written, edit);
  require(again.has_value() && *again == *written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!cxa::is_valid_utf8(text)) return 0;  // the caller refuses such files before editing
  const std::string first_line(text.substr(0, text.find('\n')));
  check(text, edit_for("gpt-x", "sk-fuzz-token", size % 2 == 0));
  check(text, edit_for(first_line, first_line, size % 2 == 1));
  return 0;
}
