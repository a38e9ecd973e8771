/*
 * Tells which paths of a Codex configuration name keys that Codex loads past. One exact-match
 * table of names serves each place such a key can sit: the root, a provider's table and the
 * features table. codex_ignores picks the table by the length and the first name of a path.
 * ignored_keys_in walks a parsed document, builds the path of every candidate key and asks
 * codex_ignores about it, so both give the same verdict on a key.
 */
#include "codexconfig/ignored_keys.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace cxa::codexconfig {
namespace {

using tomledit::KeyPath;

// The array size is written out and must follow the list: a longer list does not compile, while a
// shorter one leaves empty entries that would match an empty key.
constexpr std::array<std::string_view, 26> kTopLevel = {
    "preferred_auth_method",
    "experimental_use_exec_command_tool",
    "experimental_use_rmcp_client",
    "experimental_use_freeform_apply_patch",
    "experimental_instructions_file",
    "experimental_resume",
    "experimental_use_profile",
    "include_plan_tool",
    "include_apply_patch_tool",
    "include_view_image_tool",
    "disable_response_storage",
    "use_experimental_streamable_shell_tool",
    "use_experimental_reasoning_summary",
    "model_reasoning_summary_format",
    "model_supports_reasoning_summaries",
    "model_max_output_tokens",
    "model_family",
    // Provider settings written at the top level, where Codex never read them.
    "request_max_retries",
    "stream_max_retries",
    "stream_idle_timeout_ms",
    "api_key",
    "base_url",
    "provider",
    // The approval and sandbox settings of the first Codex CLI.
    "approval_mode",
    "sandbox_permissions",
    "trust_level",
};

// Judged only inside one provider's table. "model" is in this list but not in kTopLevel, so a
// root-level "model" is never reported.
constexpr std::array<std::string_view, 7> kProviderKeys = {
    "preferred_auth_method", "api_key", "api_base", "model", "models", "type", "requires_auth",
};

// Feature flags Codex has since dropped.
constexpr std::array<std::string_view, 6> kFeatures = {
    "streamable_shell", "rmcp_client", "plan_tool",
    "view_image_tool",  "exec_policy", "experimental_sandbox_command_assessment",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key) {
  return std::ranges::find(list, key) != list.end();
}

}  // namespace

bool codex_ignores(const KeyPath& path) {
  // Depth chooses the list: {"api_key"} is looked up in kTopLevel, {"model_providers", "x",
  // "api_key"} in kProviderKeys whatever the id is, and {"model_providers", "x"} falls through to
  // false.
  if (path.size() == 1) return listed(kTopLevel, path[0]);
  if (path.size() == 2 && path[0] == "features") return listed(kFeatures, path[1]);
  if (path.size() == 3 && path[0] == "model_providers") return listed(kProviderKeys, path[2]);
  return false;
}

std::vector<KeyPath> ignored_keys_in(const toml::table& doc) {
  std::vector<KeyPath> found;
  for (const auto& [key, node] : doc) {
    if (codex_ignores({std::string(key.str())})) found.push_back({std::string(key.str())});
  }
  if (const auto* providers = doc.get_as<toml::table>("model_providers")) {
    for (const auto& [id, node] : *providers) {
      const auto* provider = node.as_table();
      // An entry under model_providers that is not a table has no keys to judge, so it is passed
      // over rather than reported.
      if (provider == nullptr) continue;
      for (const auto& [key, value] : *provider) {
        KeyPath path = {"model_providers", std::string(id.str()), std::string(key.str())};
        if (codex_ignores(path)) found.push_back(std::move(path));
      }
    }
  }
  if (const auto* features = doc.get_as<toml::table>("features")) {
    for (const auto& [key, node] : *features) {
      KeyPath path = {"features", std::string(key.str())};
      if (codex_ignores(path)) found.push_back(std::move(path));
    }
  }
  return found;
}

}  // namespace cxa::codexconfig
