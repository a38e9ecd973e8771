/*
 * Checks the text of a config.toml against a fixed table of rules and returns what they find, most
 * severe first. The text is parsed once into a document or a syntax error, and a second scan
 * supplies the place of each key. Both go into one CheckInput, which the finders read without
 * changing it. A finder returns bare hits, a message and perhaps a line, and the rule's table
 * entry adds the id, the severity and whether a mend exists. Finders that read the document may
 * run only after a successful parse, and several leave a case to a neighbour so that it is not
 * reported twice.
 */
#include "codexconfig/config_check.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "codexconfig/codex_verdict.hpp"
#include "codexconfig/config_fix.hpp"
#include "codexconfig/ignored_keys.hpp"
#include "codexconfig/model_catalogue.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "codexconfig/tomledit/layout.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/redact.hpp"

namespace cxa::codexconfig {
namespace {

// `items` sorted by `key`, items of equal keys in the order they came
// (std::stable_sort's temporary buffer is deprecated in clang's reading of
// libstdc++ 12).
template <class T, class Key>
void sort_keeping_order(std::vector<T>& items, Key key) {
  // Indices are sorted instead of the items, so that the original position is at hand to break a
  // tie.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // With the index as second criterion no two entries compare equal, so an unstable sort still has
  // one possible result: keys 3, 1, 3 give the order 1, 0, 2, and the two 3s stay as they came.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    const auto key_a = key(items[a]);
    const auto key_b = key(items[b]);
    return key_a < key_b || (!(key_b < key_a) && a < b);
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  // Each index occurs once in `order`, so no item is moved from twice; `items` holds moved-from
  // values until the assignment below.
  for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

using tomledit::KeyLocation;
using tomledit::KeyPath;

constexpr std::string_view kProviders = "model_providers";
// Providers Codex defines itself; their ids are reserved: a table of the same
// name under model_providers keeps Codex from starting.
constexpr std::array<std::string_view, 3> kBuiltInProviders = {"openai", "ollama", "lmstudio"};

// The comparison is exact and case-sensitive: "openai" is built in, "OpenAI" is not.
bool is_built_in(std::string_view id) {
  return std::ranges::find(kBuiltInProviders, id) != kBuiltInProviders.end();
}

// What every rule looks at.
struct CheckInput {
  // A view, not a copy: the caller's text must outlive the input. The offsets in `locations` count
  // from its start, so the two must come from the same text.
  std::string_view text;
  // Points into the parse result held by check_config_text. top_string, providers and what builds
  // on them dereference it without a test, so they may be called only from rules marked as needing
  // the document.
  const toml::table* doc = nullptr;                   // none when the text is not TOML
  const tomledit::TomlSyntaxError* syntax = nullptr;  // set when it is not
  std::vector<KeyLocation> locations;                 // empty when the layout cannot be followed
  const ConfigFacts* facts = nullptr;

  // The line where `prefix` or a key under it is first set.
  [[nodiscard]] std::optional<int> line_of(const KeyPath& prefix) const {
    // A table is found through its keys: the prefix model_providers, x matches the path
    // model_providers, x, base_url. The size test must come first, since std::equal would
    // otherwise read past the end of a shorter path.
    const auto found = std::ranges::find_if(locations, [&](const KeyLocation& location) {
      return location.path.size() >= prefix.size() &&
             std::equal(prefix.begin(), prefix.end(), location.path.begin());
    });
    // Also the outcome for every key when `locations` is empty; the finding is then still
    // reported, without a line.
    if (found == locations.end()) return std::nullopt;
    return static_cast<int>(tomledit::line_number(text, found->begin));
  }

  // A value of the file as a message may show it: tokens masked, bytes that
  // are not UTF-8 replaced.
  [[nodiscard]] std::string shown(std::string_view value) const {
    // Masking comes first, while the value still has the bytes it has in the file and can match
    // the tokens read from there; replacing bytes earlier could hide a token from the mask.
    return to_display_text(redact(mask_secrets(value, bearer_tokens_in(text))));
  }

  [[nodiscard]] std::optional<std::string> top_string(std::string_view key) const {
    return tomledit::top_level_string(*doc, key);
  }

  // Null both when model_providers is absent and when it is something other than a table;
  // find_wrong_type reports the second case, so the other finders just stop there.
  [[nodiscard]] const toml::table* providers() const {
    return doc->get_as<toml::table>(kProviders);
  }

  // The provider `model_provider` names, when Codex takes it from a table of
  // this file: a string naming a table under model_providers that is not a
  // built-in provider's.
  [[nodiscard]] std::optional<std::string> active_provider() const {
    auto id = top_string("model_provider");
    if (!id || is_built_in(*id) || providers() == nullptr) return std::nullopt;
    // get_as gives null for an entry of another type too, so an id returned from here is certain
    // to name a table; provider_table relies on that.
    if (providers()->get_as<toml::table>(*id) == nullptr) return std::nullopt;
    return id;
  }

  // Takes only an id that active_provider returned for the same input: both lookups are
  // dereferenced untested, and another id could mean a null pointer.
  [[nodiscard]] const toml::table& provider_table(const std::string& id) const {
    return *providers()->get_as<toml::table>(id);
  }
};

// What a finder knows of one fault. The id, severity and fixable flag are the same for every hit
// of a rule, so check_config_text adds them from the table.
struct Hit {
  std::string message;
  std::optional<int> line;
};

using Finder = std::vector<Hit> (*)(const CheckInput&);

// The one rule that runs without a document. `syntax` is null after a successful parse, so it then
// finds nothing.
std::vector<Hit> find_not_parseable(const CheckInput& in) {
  if (in.syntax == nullptr) return {};
  // The parser's text may quote what it stopped at: tokens there are masked,
  // bytes that are not UTF-8 replaced.
  const std::string reason =
      to_display_text(redact(mask_secrets(in.syntax->description, bearer_tokens_in(in.text))));
  std::optional<int> line;
  // Lines count from 1; a 0 is taken as no position, and the finding goes out without a line.
  if (in.syntax->line > 0) line = static_cast<int>(in.syntax->line);
  return {
      {.message = "配置文件不是有效的 TOML，Codex 会因此拒绝启动：" + reason + "。", .line = line}};
}

// What Codex wants a value to be, where it reads it with a fixed type.
enum class Kind { string, integer, boolean, table, string_or_table };

// One row of the type tables below: a key and the kind its value must have. An absent key is no
// fault, so a row does not make its key required.
struct Typed {
  std::string_view key;
  Kind kind;
};

// Top-level keys Codex 0.169 refuses to load with a value of another type.
constexpr std::array<Typed, 15> kTypedTopLevel = {{
    {"model", Kind::string},
    {"model_provider", Kind::string},
    {"model_catalog_json", Kind::string},
    {"model_reasoning_effort", Kind::string},
    {"approval_policy", Kind::string_or_table},
    {"sandbox_mode", Kind::string},
    {"forced_login_method", Kind::string},
    {"model_reasoning_summary", Kind::string},
    {"model_verbosity", Kind::string},
    {"file_opener", Kind::string},
    {"web_search", Kind::string},
    {"personality", Kind::string},
    {"model_context_window", Kind::integer},
    {"model_providers", Kind::table},
    {"profiles", Kind::table},
}};

// The same for the keys of a provider's table.
constexpr std::array<Typed, 12> kTypedProviderKeys = {{
    {"name", Kind::string},
    {"base_url", Kind::string},
    {"wire_api", Kind::string},
    {"env_key", Kind::string},
    {"experimental_bearer_token", Kind::string},
    {"requires_openai_auth", Kind::boolean},
    {"request_max_retries", Kind::integer},
    {"stream_max_retries", Kind::integer},
    {"stream_idle_timeout_ms", Kind::integer},
    {"http_headers", Kind::table},
    {"env_http_headers", Kind::table},
    {"query_params", Kind::table},
}};

// The match is on the TOML type with no conversion: 3.0 is a float and fails `integer`, and "true"
// in quotes fails `boolean`.
bool has_kind(const toml::node& node, Kind kind) {
  switch (kind) {
    case Kind::string:
      return node.is_string();
    case Kind::integer:
      return node.is_integer();
    case Kind::boolean:
      return node.is_boolean();
    case Kind::table:
      return node.is_table();
    case Kind::string_or_table:
      return node.is_string() || node.is_table();
  }
  // Reached only by a value outside the enumeration, which then counts as fitting, so no finding
  // is made of it.
  return true;
}

// The words for find_wrong_type's message. A new Kind needs a case here and in has_kind; without
// one the message would have a gap where the type belongs.
std::string kind_name(Kind kind) {
  switch (kind) {
    case Kind::string:
      return "字符串";
    case Kind::integer:
      return "整数";
    case Kind::boolean:
      return "布尔值（true 或 false）";
    case Kind::table:
      return "表";
    case Kind::string_or_table:
      return "字符串或表";
  }
  return "";
}

// Writes a path the way a TOML header does, quoting parts that cannot stand bare: model_providers,
// my relay, name becomes model_providers."my relay".name.
std::string dotted(const KeyPath& path) {
  std::string out;
  for (const std::string& part : path) {
    if (!out.empty()) out += '.';
    out += tomledit::is_bare_key(part) ? part : "\"" + part + "\"";
  }
  return to_display_text(out);
}

// Goes through the top-level keys first, then each provider's table. Both passes report through
// `wrong`, which looks up the line from the same path it prints.
std::vector<Hit> find_wrong_type(const CheckInput& in) {
  std::vector<Hit> hits;
  const auto wrong = [&](const KeyPath& path, Kind kind) {
    hits.push_back(
        {.message = dotted(path) + " 的值应为" + kind_name(kind) + "，Codex 会因此拒绝启动。",
         .line = in.line_of(path)});
  };
  for (const Typed& typed : kTypedTopLevel) {
    const toml::node* node = in.doc->get(typed.key);
    if (node != nullptr && !has_kind(*node, typed.kind))
      wrong({std::string(typed.key)}, typed.kind);
  }
  // A model_providers of the wrong type ends up here as well, already reported by the loop above.
  if (in.providers() == nullptr) return hits;
  for (const auto& [key, node] : *in.providers()) {
    const std::string id(key.str());
    const auto* table = node.as_table();
    if (table == nullptr) {
      wrong({std::string(kProviders), id}, Kind::table);
      // An entry such as x = 1 under model_providers has no keys to look into, so one hit for the
      // entry itself is enough.
      continue;
    }
    for (const Typed& typed : kTypedProviderKeys) {
      const toml::node* value = table->get(typed.key);
      if (value != nullptr && !has_kind(*value, typed.kind)) {
        wrong({std::string(kProviders), id, std::string(typed.key)}, typed.kind);
      }
    }
  }
  return hits;
}

std::vector<Hit> find_approval_untrusted(const CheckInput& in) {
  // An absent key gives an empty optional, which also compares unequal to "untrusted", so one test
  // covers both cases.
  if (in.top_string("approval_policy") != "untrusted") return {};
  return {{.message = "approval_policy = \"untrusted\" 已不被当前版本的 Codex 支持，Codex "
                      "会因此拒绝启动；请删除这一行。",
           .line = in.line_of({"approval_policy"})}};
}

// Top-level keys whose string value Codex 0.169 takes from a fixed set, and
// that set (approval_policy's "untrusted" has its own rule).
struct Enumerated {
  std::string_view key;
  std::string_view values;  // as shown to the user, separated by "、"
  // Sized for the longest set with room to spare; slots a row does not fill are empty views, which
  // find_unknown_value has to skip.
  std::array<std::string_view, 6> allowed;
};

// "untrusted" is among the allowed values of approval_policy but not in the text shown to the
// user: find_approval_untrusted reports it, and leaving it out here would give the same line two
// findings.
constexpr std::array<Enumerated, 8> kEnumerated = {{
    {"approval_policy",
     "on-request、on-failure、never",
     {"on-request", "on-failure", "never", "untrusted"}},
    {"sandbox_mode",
     "read-only、workspace-write、danger-full-access",
     {"read-only", "workspace-write", "danger-full-access"}},
    {"forced_login_method", "chatgpt、api", {"chatgpt", "api"}},
    {"model_reasoning_summary",
     "auto、concise、detailed、none",
     {"auto", "concise", "detailed", "none"}},
    {"model_verbosity", "low、medium、high", {"low", "medium", "high"}},
    {"file_opener",
     "vscode、vscode-insiders、windsurf、cursor、none",
     {"vscode", "vscode-insiders", "windsurf", "cursor", "none"}},
    {"web_search", "disabled、cached、indexed、live", {"disabled", "cached", "indexed", "live"}},
    {"personality", "none、friendly、pragmatic", {"none", "friendly", "pragmatic"}},
}};

std::vector<Hit> find_unknown_value(const CheckInput& in) {
  std::vector<Hit> hits;
  for (const Enumerated& entry : kEnumerated) {
    const auto value = in.top_string(entry.key);
    // Nothing to compare when the key is absent or holds no string; a wrong type is
    // find_wrong_type's to report, and approval_policy may rightly be a table.
    if (!value) continue;
    const bool allowed = std::ranges::any_of(entry.allowed, [&](std::string_view candidate) {
      // Without the test for empty, a setting of "" would match the unfilled slots of `allowed`
      // and pass as a known value.
      return !candidate.empty() && candidate == *value;
    });
    if (allowed) continue;
    hits.push_back({.message = std::string(entry.key) + " 的值 \"" + in.shown(*value) +
                               "\" 不是 Codex 认识的取值（可选：" + std::string(entry.values) +
                               "），Codex 会因此拒绝启动。",
                    .line = in.line_of({std::string(entry.key)})});
  }
  return hits;
}

// Looks at every provider's table, not just the active one. "chat" gets a message of its own that
// names the replacement; any other value but "responses" is quoted, masked, in the general one.
std::vector<Hit> find_wire_api_chat(const CheckInput& in) {
  std::vector<Hit> hits;
  if (in.providers() == nullptr) return hits;
  for (const auto& [key, node] : *in.providers()) {
    const auto* table = node.as_table();
    if (table == nullptr) continue;
    const auto* wire_api = table->get_as<std::string>("wire_api");
    // A provider without wire_api passes, and one whose wire_api is not a string is left to
    // find_wrong_type.
    if (wire_api == nullptr || wire_api->get() == "responses") continue;
    const std::string id(key.str());
    const std::string message =
        wire_api->get() == "chat"
            ? "提供方 " + id +
                  " 设置了 wire_api = \"chat\"，当前版本的 Codex 已不再支持，需要改为 "
                  "\"responses\"。"
            : "提供方 " + id + " 的 wire_api 值 \"" + in.shown(wire_api->get()) +
                  "\" 不被当前版本的 Codex 接受（只接受 \"responses\"），Codex "
                  "会因此拒绝启动。";
    hits.push_back(
        {.message = message, .line = in.line_of({std::string(kProviders), id, "wire_api"})});
  }
  return hits;
}

std::vector<Hit> find_legacy_profile(const CheckInput& in) {
  // Tests presence alone, so the key is reported whatever type its value has.
  if (!in.doc->contains("profile")) return {};
  return {{.message = "顶层的 profile 键属于旧的配置档写法，当前版本的 Codex 会因此拒绝启动；"
                      "请删除这一行，改用 codex --profile 名称 和 Codex 配置目录中的 "
                      "名称.config.toml。",
           .line = in.line_of({"profile"})}};
}

std::vector<Hit> find_reserved_provider_id(const CheckInput& in) {
  std::vector<Hit> hits;
  if (in.providers() == nullptr) return hits;
  for (const auto& [key, node] : *in.providers()) {
    const std::string id(key.str());
    // The entry's type and contents play no part: the name alone is the fault, so even an empty
    // table is reported.
    if (!is_built_in(id)) continue;
    hits.push_back({.message = "[model_providers." + id +
                               "] 使用了 Codex 内置提供方的保留名称，即使没有用到，Codex "
                               "也会因此拒绝启动；请给这张表换一个名称。",
                    .line = in.line_of({std::string(kProviders), id})});
  }
  return hits;
}

std::vector<Hit> find_provider_name_missing(const CheckInput& in) {
  std::vector<Hit> hits;
  if (in.providers() == nullptr) return hits;
  for (const auto& [key, node] : *in.providers()) {
    const auto* table = node.as_table();
    // Entries left out here have a finding already: find_wrong_type reports what is not a table,
    // find_reserved_provider_id the built-in names.
    if (table == nullptr || is_built_in(std::string(key.str()))) continue;
    const toml::node* name = table->get("name");
    // A name of another type counts as present, since find_wrong_type reports it; what remains is
    // a missing name or an empty string.
    if (name != nullptr && !(name->is_string() && name->as_string()->get().empty())) continue;
    const std::string id(key.str());
    std::string message = "提供方 " + id;
    message += " 没有设置 name（或设为空），Codex 会因此拒绝启动；请在 [model_providers.";
    message += id;
    message += "] 中写上 name。";
    hits.push_back(
        {.message = std::move(message), .line = in.line_of({std::string(kProviders), id})});
  }
  return hits;
}

std::vector<Hit> find_missing_provider(const CheckInput& in) {
  const auto id = in.top_string("model_provider");
  if (!id || is_built_in(*id)) return {};
  // Any entry of that name counts as defined, even one that is not a table; that fault is
  // find_wrong_type's, and asking for a table here would report it a second time.
  if (in.providers() != nullptr && in.providers()->get(*id) != nullptr) return {};
  return {{.message = "model_provider 指定的提供方 " + in.shown(*id) +
                      " 既不是 Codex 内置的提供方（openai、ollama、lmstudio），也没有在 "
                      "[model_providers." +
                      in.shown(*id) + "] 中定义，Codex 会因此拒绝启动。",
           .line = in.line_of({"model_provider"})}};
}

std::vector<Hit> find_missing_base_url(const CheckInput& in) {
  const auto id = in.active_provider();
  // Only the provider in use is judged, so a table without base_url that model_provider does not
  // name gives no finding. Any value counts as set, as its type is checked elsewhere.
  if (!id || in.provider_table(*id).contains("base_url")) return {};
  return {{.message = "当前提供方 " + *id +
                      " 没有设置 base_url，Codex 会把请求发到 OpenAI 的服务器，而不是这个提供方；"
                      "请在 [model_providers." +
                      *id + "] 中写上 base_url。",
           .line = in.line_of({std::string(kProviders), *id})}};
}

std::vector<Hit> find_missing_catalog(const CheckInput& in) {
  const auto path = in.top_string("model_catalog_json");
  // The path goes to the facts as it is written in the file; the disk is reached only through
  // them, so the rule itself depends on nothing but its input.
  if (!path || in.facts->file_exists(*path)) return {};
  return {{.message = "model_catalog_json 指向的模型目录文件 " + in.shown(*path) +
                      " 不存在，Codex 会因此拒绝启动。",
           .line = in.line_of({"model_catalog_json"})}};
}

std::vector<Hit> find_invalid_catalog(const CheckInput& in) {
  const auto path = in.top_string("model_catalog_json");
  // A missing file belongs to find_missing_catalog; the two rules split on the same question, so
  // one path cannot trigger both unless the answer changes between the calls.
  if (!path || !in.facts->file_exists(*path)) return {};
  const auto text = in.facts->file_text(*path);
  // A file that exists but yields no text gives no finding, because nothing can be said of its
  // contents.
  if (!text) return {};
  const auto fault = catalogue_fault(*text);
  if (!fault) return {};
  return {{.message = "模型目录文件 " + in.shown(*path) + " " + *fault + "，Codex 会因此拒绝启动。",
           .line = in.line_of({"model_catalog_json"})}};
}

std::vector<Hit> find_env_key_unset(const CheckInput& in) {
  const auto id = in.active_provider();
  if (!id) return {};
  const auto* env_key = in.provider_table(*id).get_as<std::string>("env_key");
  // A provider without env_key, or with one that is not a string, passes. The variable's name is
  // what gets looked up and shown, not its value.
  if (env_key == nullptr || in.facts->variable_set(env_key->get())) return {};
  return {{.message = "当前提供方 " + *id + " 从环境变量 " + in.shown(env_key->get()) +
                      " 读取密钥，但 Codex 配置目录的 .env 和本程序的环境中都没有设置它，Codex "
                      "的每次请求都会失败。从程序坞或启动器打开的 Codex 看不到终端里设置的变量，"
                      "请把它写入 Codex 配置目录的 .env。",
           .line = in.line_of({std::string(kProviders), *id, "env_key"})}};
}

std::vector<Hit> find_profile_tables(const CheckInput& in) {
  std::vector<Hit> hits;
  const auto* table = in.doc->get_as<toml::table>("profiles");
  if (table == nullptr) return hits;
  for (const auto& [key, node] : *table) {
    // Plain values under `profiles` are skipped; only a table is an old-style profile, and each
    // gets its own hit with its own line.
    if (!node.is_table()) continue;
    const std::string name(key.str());
    hits.push_back({.message = "配置档 [profiles." + in.shown(name) +
                               "] 是旧的写法：Codex 能启动，但 codex --profile " + in.shown(name) +
                               " 会失败；请把它移到 Codex 配置目录中的 " + in.shown(name) +
                               ".config.toml。",
                    .line = in.line_of({"profiles", name})});
  }
  return hits;
}

std::vector<Hit> find_model_not_in_catalog(const CheckInput& in) {
  const auto path = in.top_string("model_catalog_json");
  const auto model = in.top_string("model");
  if (!path || !model || !in.facts->file_exists(*path)) return {};
  const auto text = in.facts->file_text(*path);
  // find_invalid_catalog reports a faulty catalogue. Its slugs are not read here, as a warning
  // that the model is missing would then say nothing about the model.
  if (!text || catalogue_fault(*text)) return {};
  const auto slugs = catalogue_slugs(*text);
  if (std::ranges::find(slugs, *model) != slugs.end()) return {};
  // The wording comes from the function codex_verdict.hpp declares for the same warning, so a
  // model the catalogue lacks is described in one way wherever it is noticed.
  return {
      {.message = model_without_metadata_warning(in.shown(*model)), .line = in.line_of({"model"})}};
}

std::vector<Hit> find_two_credentials(const CheckInput& in) {
  const auto id = in.active_provider();
  if (!id) return {};
  const toml::table& provider = in.provider_table(*id);
  // Presence is enough, whatever the values: both keys must be in the active provider's table for
  // the warning.
  if (!provider.contains("env_key") || !provider.contains("experimental_bearer_token")) return {};
  return {{.message = "当前提供方 " + *id +
                      " 同时设置了 env_key 和 experimental_bearer_token，Codex 只使用 "
                      "env_key；两种凭据只应保留一种。",
           .line = in.line_of({std::string(kProviders), *id})}};
}

std::vector<Hit> find_ignored_keys(const CheckInput& in) {
  std::vector<Hit> hits;
  // The argument is the parsed document, which selects the overload for a table; the one in
  // codex_verdict.hpp takes the words Codex printed.
  for (const KeyPath& path : ignored_keys_in(*in.doc)) {
    hits.push_back(
        {.message = "Codex 会忽略 " + dotted(path) + "：当前版本已不再读取这个设置，可以删除它。",
         .line = in.line_of(path)});
  }
  // The document holds its keys sorted; the user reads the file top down.
  sort_keeping_order(hits, [](const Hit& hit) { return hit.line.value_or(0); });
  return hits;
}

// A rule as the outside sees it, joined to the finder that carries it out. The table's size is
// written out by hand: set too high, it leaves a last entry whose `find` is null, and
// check_config_text would call it.
struct RuleEntry {
  CheckRule rule;
  Finder find;
  bool needs_document;
};

// The one table of rules.
constexpr std::array<RuleEntry, 17> kRules = {{
    {{kNotParseable, Severity::error, nullptr}, &find_not_parseable, false},
    {{kWrongType, Severity::error, nullptr}, &find_wrong_type, true},
    {{kApprovalUntrusted, Severity::error, &fix_approval_untrusted},
     &find_approval_untrusted,
     true},
    {{kUnknownValue, Severity::error, nullptr}, &find_unknown_value, true},
    {{kWireApiChat, Severity::error, &fix_wire_api_chat}, &find_wire_api_chat, true},
    {{kLegacyProfiles, Severity::error, &fix_legacy_profile}, &find_legacy_profile, true},
    {{kReservedProviderId, Severity::error, &fix_reserved_provider_id},
     &find_reserved_provider_id,
     true},
    {{kProviderNameMissing, Severity::error, nullptr}, &find_provider_name_missing, true},
    {{kMissingProvider, Severity::error, nullptr}, &find_missing_provider, true},
    {{kMissingBaseUrl, Severity::error, nullptr}, &find_missing_base_url, true},
    {{kMissingCatalog, Severity::error, nullptr}, &find_missing_catalog, true},
    {{kInvalidCatalog, Severity::error, nullptr}, &find_invalid_catalog, true},
    {{kEnvKeyUnset, Severity::error, nullptr}, &find_env_key_unset, true},
    {{kProfileTables, Severity::warning, &fix_profile_tables}, &find_profile_tables, true},
    {{kModelNotInCatalog, Severity::warning, nullptr}, &find_model_not_in_catalog, true},
    {{kTwoCredentials, Severity::warning, nullptr}, &find_two_credentials, true},
    {{kIgnoredKey, Severity::info, &fix_ignored_keys}, &find_ignored_keys, true},
}};

// The public half of kRules, copied at compile time in the same order, so a rule is added in one
// place and the finders stay private to this file.
constexpr std::array<CheckRule, kRules.size()> kRuleList = [] {
  std::array<CheckRule, kRules.size()> list{};
  for (std::size_t i = 0; i < kRules.size(); ++i) list[i] = kRules[i].rule;
  return list;
}();

}  // namespace

// The words a severity has in JSON. Sorting does not use them: it compares the enumerators, so
// their order in the declaration decides which findings come first.
CXA_JSON_ENUM(Severity, {Severity::error, "error"}, {Severity::warning, "warning"},
              {Severity::info, "info"})
CXA_JSON_ANSWER(Finding, id, severity, message, line, fixable)
CXA_JSON_ANSWER(ConfigCheck, findings, verification)

std::span<const CheckRule> check_rules() { return kRuleList; }

// Null for an id that no rule has, so test the result before use. A pointer that is not null
// refers to the constant list and stays valid for the whole run.
const CheckRule* find_check_rule(std::string_view id) {
  const auto found = std::ranges::find(kRuleList, id, &CheckRule::id);
  return found == kRuleList.end() ? nullptr : &*found;
}

std::vector<Finding> check_config_text(std::string_view text, const ConfigFacts& facts) {
  auto parsed = tomledit::parse_toml_located(text);
  // `in` borrows from `text`, `facts` and `parsed`, so it must not outlive this call. After the
  // branch below exactly one of `doc` and `syntax` is set.
  CheckInput in{.text = text, .doc = nullptr, .syntax = nullptr, .locations = {}, .facts = &facts};
  if (parsed) {
    in.doc = &*parsed;
    // The layout scan is separate from the parse and may fail on its own; the rules still run
    // then, and their findings carry no line.
    if (const auto layout = tomledit::scan(text)) in.locations = tomledit::key_locations(*layout);
  } else {
    in.syntax = &parsed.error();
  }
  std::vector<Finding> findings;
  // The table lists its rules by severity already; the sort keeps that
  // promise should an entry be added out of place.
  for (const RuleEntry& entry : kRules) {
    // Keeps the finders that dereference the document away from a null one. Text that does not
    // parse therefore yields the syntax finding and nothing else.
    if (entry.needs_document && in.doc == nullptr) continue;
    for (Hit& hit : entry.find(in)) {
      findings.push_back(Finding{.id = std::string(entry.rule.id),
                                 .severity = entry.rule.severity,
                                 .message = std::move(hit.message),
                                 .line = hit.line,
                                 .fixable = entry.rule.fixable()});
    }
  }
  // Findings of equal severity keep the table's order, and within one rule the finder's own, so
  // the line order find_ignored_keys set up survives.
  sort_keeping_order(findings, [](const Finding& finding) { return finding.severity; });
  return findings;
}

}  // namespace cxa::codexconfig
