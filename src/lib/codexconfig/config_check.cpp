#include "codexconfig/config_check.hpp"

#include <algorithm>
#include <array>

#include "codexconfig/config_fix.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/toml_document.hpp"
#include "codexconfig/toml_layout.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/redact.hpp"

namespace cxa::codexconfig {
namespace {

using toml_layout::KeyLocation;
using toml_layout::KeyPath;

constexpr std::string_view kProviders = "model_providers";
// Providers Codex defines itself; a table of the same name is not used.
constexpr std::array<std::string_view, 3> kBuiltInProviders = {"openai", "ollama", "lmstudio"};

bool is_built_in(std::string_view id) {
  return std::ranges::find(kBuiltInProviders, id) != kBuiltInProviders.end();
}

// What every rule looks at.
struct CheckInput {
  std::string_view text;
  const toml::table* doc = nullptr;         // none when the text is not TOML
  const TomlSyntaxError* syntax = nullptr;  // set when it is not
  std::vector<KeyLocation> locations;       // empty when the layout cannot be followed
  const ConfigFacts* facts = nullptr;

  // The line where `prefix` or a key under it is first set.
  [[nodiscard]] std::optional<int> line_of(const KeyPath& prefix) const {
    const auto found = std::ranges::find_if(locations, [&](const KeyLocation& location) {
      return location.path.size() >= prefix.size() &&
             std::equal(prefix.begin(), prefix.end(), location.path.begin());
    });
    if (found == locations.end()) return std::nullopt;
    return static_cast<int>(toml_layout::line_number(text, found->begin));
  }

  [[nodiscard]] std::optional<std::string> top_string(std::string_view key) const {
    return top_level_string(*doc, key);
  }

  [[nodiscard]] const toml::table* providers() const {
    return doc->get_as<toml::table>(kProviders);
  }

  // The provider `model_provider` names, when Codex takes it from a table of
  // this file: a string naming a table under model_providers that is not a
  // built-in provider's.
  [[nodiscard]] std::optional<std::string> active_provider() const {
    auto id = top_string("model_provider");
    if (!id || is_built_in(*id) || providers() == nullptr) return std::nullopt;
    if (providers()->get_as<toml::table>(*id) == nullptr) return std::nullopt;
    return id;
  }

  [[nodiscard]] const toml::table& provider_table(const std::string& id) const {
    return *providers()->get_as<toml::table>(id);
  }
};

struct Hit {
  std::string message;
  std::optional<int> line;
};

using Finder = std::vector<Hit> (*)(const CheckInput&);

std::vector<Hit> find_not_parseable(const CheckInput& in) {
  if (in.syntax == nullptr) return {};
  // The parser's text may quote what it stopped at: tokens there are masked,
  // bytes that are not UTF-8 replaced.
  const std::string reason =
      to_display_text(redact(mask_secrets(in.syntax->description, bearer_tokens_in(in.text))));
  std::optional<int> line;
  if (in.syntax->line > 0) line = static_cast<int>(in.syntax->line);
  return {{.message = "配置文件不是有效的 TOML，Codex 无法读取它：" + reason, .line = line}};
}

std::vector<Hit> find_wire_api_chat(const CheckInput& in) {
  std::vector<Hit> hits;
  if (in.providers() == nullptr) return hits;
  for (const auto& [key, node] : *in.providers()) {
    const auto* table = node.as_table();
    if (table == nullptr) continue;
    const auto* wire_api = table->get_as<std::string>("wire_api");
    if (wire_api == nullptr || wire_api->get() != "chat") continue;
    const std::string id(key.str());
    hits.push_back({.message = "提供方 " + id +
                               " 设置了 wire_api = \"chat\"，当前版本的 Codex 已不再支持，需要改为 "
                               "\"responses\"。",
                    .line = in.line_of({std::string(kProviders), id, "wire_api"})});
  }
  return hits;
}

std::vector<Hit> find_legacy_profiles(const CheckInput& in) {
  std::vector<Hit> hits;
  if (in.doc->contains("profile")) {
    hits.push_back({.message = "顶层的 profile 键属于已被移除的配置档功能，当前版本的 Codex "
                               "会因此拒绝启动；请删除这一行。",
                    .line = in.line_of({"profile"})});
  }
  const toml::node* profiles = in.doc->get("profiles");
  if (profiles == nullptr) return hits;
  const auto* table = profiles->as_table();
  if (table == nullptr || table->empty()) {
    hits.push_back({.message = "配置档（profiles）已被当前版本的 Codex 移除，Codex 会因此拒绝启动；"
                               "请删除这部分设置。",
                    .line = in.line_of({"profiles"})});
    return hits;
  }
  for (const auto& [key, node] : *table) {
    const std::string name(key.str());
    hits.push_back({.message = "配置档 [profiles." + name +
                               "] 已不被当前版本的 Codex 支持，Codex 会因此拒绝启动；请删除这张表，"
                               "需要的设置请移到顶层。",
                    .line = in.line_of({"profiles", name})});
  }
  return hits;
}

std::vector<Hit> find_missing_provider(const CheckInput& in) {
  const auto id = in.top_string("model_provider");
  if (!id || is_built_in(*id)) return {};
  if (in.providers() != nullptr && in.providers()->get_as<toml::table>(*id) != nullptr) return {};
  return {{.message = "model_provider 指定的提供方 " + *id +
                      " 既不是 Codex 内置的提供方（openai、ollama、lmstudio），也没有在 "
                      "[model_providers." +
                      *id + "] 中定义，Codex 无法使用它。",
           .line = in.line_of({"model_provider"})}};
}

std::vector<Hit> find_reserved_provider_id(const CheckInput& in) {
  std::vector<Hit> hits;
  if (in.providers() == nullptr) return hits;
  for (const auto& [key, node] : *in.providers()) {
    const std::string id(key.str());
    if (!is_built_in(id)) continue;
    hits.push_back({.message = "[model_providers." + id +
                               "] 与 Codex 内置的提供方同名，Codex 会忽略这张表里的设置。",
                    .line = in.line_of({std::string(kProviders), id})});
  }
  return hits;
}

std::vector<Hit> find_missing_catalog(const CheckInput& in) {
  const auto path = in.top_string("model_catalog_json");
  if (!path || in.facts->file_exists(*path)) return {};
  return {{.message = "model_catalog_json 指向的模型目录文件 " + *path +
                      " 不存在，Codex 读不到其中的模型信息。",
           .line = in.line_of({"model_catalog_json"})}};
}

std::vector<Hit> find_env_key_unset(const CheckInput& in) {
  const auto id = in.active_provider();
  if (!id) return {};
  const auto* env_key = in.provider_table(*id).get_as<std::string>("env_key");
  if (env_key == nullptr || in.facts->variable_set(env_key->get())) return {};
  return {{.message = "当前提供方 " + *id + " 从环境变量 " + env_key->get() +
                      " 读取密钥，但 Codex 配置目录的 .env 和本程序的环境中都没有设置它。从程序坞"
                      "或启动器打开的 Codex 看不到终端里设置的变量，请把它写入 Codex 配置目录的 "
                      ".env。",
           .line = in.line_of({std::string(kProviders), *id, "env_key"})}};
}

std::vector<Hit> find_two_credentials(const CheckInput& in) {
  const auto id = in.active_provider();
  if (!id) return {};
  const toml::table& provider = in.provider_table(*id);
  if (!provider.contains("env_key") || !provider.contains("experimental_bearer_token")) return {};
  return {{.message = "当前提供方 " + *id +
                      " 同时设置了 env_key 和 experimental_bearer_token，两种凭据只应保留一种。",
           .line = in.line_of({std::string(kProviders), *id})}};
}

struct RuleEntry {
  CheckRule rule;
  Finder find;
  bool needs_document;
};

// The one table of rules.
constexpr std::array<RuleEntry, 8> kRules = {{
    {{kNotParseable, Severity::error, nullptr}, &find_not_parseable, false},
    {{kWireApiChat, Severity::error, &fix_wire_api_chat}, &find_wire_api_chat, true},
    {{kLegacyProfiles, Severity::error, nullptr}, &find_legacy_profiles, true},
    {{kMissingProvider, Severity::error, nullptr}, &find_missing_provider, true},
    {{kReservedProviderId, Severity::warning, nullptr}, &find_reserved_provider_id, true},
    {{kMissingCatalog, Severity::warning, nullptr}, &find_missing_catalog, true},
    {{kEnvKeyUnset, Severity::warning, nullptr}, &find_env_key_unset, true},
    {{kTwoCredentials, Severity::warning, nullptr}, &find_two_credentials, true},
}};

constexpr std::array<CheckRule, kRules.size()> kRuleList = [] {
  std::array<CheckRule, kRules.size()> list{};
  for (std::size_t i = 0; i < kRules.size(); ++i) list[i] = kRules[i].rule;
  return list;
}();

}  // namespace

void to_json(Json& out, Severity severity) {
  switch (severity) {
    case Severity::error: out = "error"; return;
    case Severity::warning: out = "warning"; return;
    case Severity::info: out = "info"; return;
  }
}

CXA_JSON_ANSWER(Finding, id, severity, message, line, fixable)
CXA_JSON_ANSWER(ConfigCheck, findings, verification)

std::span<const CheckRule> check_rules() { return kRuleList; }

const CheckRule* find_check_rule(std::string_view id) {
  const auto found = std::ranges::find(kRuleList, id, &CheckRule::id);
  return found == kRuleList.end() ? nullptr : &*found;
}

std::vector<Finding> check_config_text(std::string_view text, const ConfigFacts& facts) {
  auto parsed = parse_toml_located(text);
  CheckInput in{.text = text, .doc = nullptr, .syntax = nullptr, .locations = {}, .facts = &facts};
  if (parsed) {
    in.doc = &*parsed;
    if (const auto layout = toml_layout::scan(text))
      in.locations = toml_layout::key_locations(*layout);
  } else {
    in.syntax = &parsed.error();
  }
  std::vector<Finding> findings;
  for (const RuleEntry& entry : kRules) {
    if (entry.needs_document && in.doc == nullptr) continue;
    for (Hit& hit : entry.find(in)) {
      findings.push_back(Finding{.id = std::string(entry.rule.id),
                                 .severity = entry.rule.severity,
                                 .message = std::move(hit.message),
                                 .line = hit.line,
                                 .fixable = entry.rule.fixable()});
    }
  }
  return findings;
}

}  // namespace cxa::codexconfig
