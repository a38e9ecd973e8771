/*
 * Finds which provider tables sessions depend on and tells whether an edit would take one away.
 * providers_in_use builds the set from a count; an edit is then tested by its key path with
 * removes_provider_table or by comparing whole texts with dropped_providers, whose result
 * provider_table_kept words as a user error.
 */
#include "codexconfig/session_providers.hpp"

#include "codexconfig/tomledit/document.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::string_view kProviders = "model_providers";

bool is_built_in(std::string_view id) {
  return id == "openai" || id == "ollama" || id == "lmstudio";
}

// The ids of the provider tables `text` defines; none when it is not TOML.
std::optional<ProviderIds> provider_tables(std::string_view text) {
  const auto doc = tomledit::parse_toml(text);
  if (!doc) return std::nullopt;
  ProviderIds ids;
  if (const auto* providers = doc->get_as<toml::table>(kProviders)) {
    for (const auto& [id, node] : *providers) {
      // A key under model_providers that holds something other than a table, such as a plain
      // string, does not count as a definition.
      if (node.is_table()) ids.emplace(id.str());
    }
  }
  return ids;
}

}  // namespace

ProviderIds providers_in_use(const SessionList& sessions) {
  ProviderIds used;
  for (const SessionGroup& group : sessions.sessions) {
    if (group.provider && !is_built_in(*group.provider)) used.insert(*group.provider);
  }
  return used;
}

bool removes_provider_table(const tomledit::KeyPath& path, const ProviderIds& used) {
  if (path.empty() || path[0] != kProviders) return false;
  // Removing model_providers itself takes all tables with it. A deeper path such as
  // model_providers.x.name has size 3, removes one setting and leaves the table, so it gives
  // false.
  if (path.size() == 1) return !used.empty();
  return path.size() == 2 && used.contains(path[1]);
}

std::vector<std::string> dropped_providers(std::string_view before, std::string_view after,
                                           const ProviderIds& used) {
  const auto had = provider_tables(before);
  const auto has = provider_tables(after);
  std::vector<std::string> dropped;
  if (!had || !has) return dropped;
  for (const std::string& id : used) {
    // An id missing from the old text too is not reported, since this edit did not drop it.
    if (had->contains(id) && !has->contains(id)) dropped.push_back(id);
  }
  return dropped;
}

AppError provider_table_kept(const std::vector<std::string>& dropped) {
  std::string names;
  std::string tables;
  for (const std::string& id : dropped) {
    names += (names.empty() ? "" : "、") + id;
    tables += (tables.empty() ? "" : " ") + ("[model_providers." + id + "]");
  }
  return AppError::user("provider_in_use",
                        "这项修改会删除线路 " + names +
                            " 的设置，但还有 Codex 会话在使用它；删除后 Codex "
                            "将无法继续这些会话，所以没有修改配置文件。",
                        tables);
}

}  // namespace cxa::codexconfig
