#include "codexconfig/toml_provider_edit.hpp"

#include <algorithm>
#include <optional>

#include "codexconfig/tomledit/document.hpp"
#include "codexconfig/tomledit/editor.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

using tomledit::Editor;
using tomledit::KeyPath;
using tomledit::kTableSpacing;
using tomledit::Section;
using tomledit::Statement;

constexpr std::string_view kProvidersTable = "model_providers";
constexpr std::string_view kHeadersTable = "http_headers";

// Whether `key` is one of `names`, in any ASCII case (header names).
bool names_any(const std::vector<std::string>& names, std::string_view key) {
  const std::string lower = ascii_lower(key);
  return std::ranges::any_of(names,
                             [&](const std::string& name) { return ascii_lower(name) == lower; });
}

KeyPath joined(KeyPath path, const KeyPath& more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

// Top-level keys: an existing one keeps its place; new ones follow the last
// top-level statement, or go in front of the first table (and the comments
// directly above it).
void set_top_level(Editor& editor, const KeyValues& values) {
  std::string block;
  for (const auto& [key, value] : values) {
    const KeyPath path{key};
    if (const auto ref = editor.find_statement(path)) {
      editor.replace_string(*ref, value);
      continue;
    }
    editor.remove_subtree(path);
    block += editor.line(tomledit::toml_key(key), value);
  }
  if (block.empty()) return;
  const std::vector<Section>& sections = editor.layout().sections;
  const Section& root = sections.front();
  if (!root.statements.empty()) {
    editor.insert(editor.after_statement(root.statements.back()), std::move(block));
  } else if (sections.size() > 1) {
    editor.insert(editor.comment_run_start(editor.header_of(1).begin), std::move(block),
                  {.blank_after = true});
  } else {
    // Only comments and blank lines: there is always room at the end.
    const std::size_t size = editor.text().size();
    const std::size_t at = editor.table_end_point().value_or(size);
    editor.insert(at, std::move(block), {.blank_after = at < size});
  }
}

// Removes the value at `path` unless it is an ordinary table: a plain value,
// an inline table or an array of tables.
void remove_unless_table(Editor& editor, const KeyPath& path) {
  if (editor.find_statement(path) || editor.has_header(path, true)) editor.remove_subtree(path);
}

// There is no `model_providers` yet: writes it with the provider's table.
void add_providers_table(Editor& editor, const KeyPath& providers, const KeyPath& provider,
                         const KeyValues& values) {
  if (const auto at = editor.table_end_point()) {
    std::string block =
        editor.header_line(providers) + editor.layout().line_end + editor.header_line(provider);
    block += editor.set_strings(provider, {}, values);
    editor.insert(*at, std::move(block),
                  {.blank_before = true, .blank_after = *at < editor.text().size()});
  } else {
    // The text ends in a top-level statement without a line end, and that
    // line stays last: the table is written with dotted keys above it.
    const Statement& last = editor.layout().sections.front().statements.back();
    editor.insert(last.begin, editor.set_strings(provider, provider, values));
  }
}

// The provider's table exists only through headers of its sub-tables, or not
// at all, inside an existing `model_providers`: gives it a header of its own,
// or continues `model_providers` in its dotted-key style.
void add_provider_table(Editor& editor, const KeyPath& providers, const KeyPath& provider,
                        const KeyValues& values) {
  if (const auto first = editor.first_header_under(provider)) {
    editor.insert(editor.comment_run_start(editor.header_of(*first).begin),
                  editor.header_line(provider) + editor.set_strings(provider, {}, values),
                  kTableSpacing);
    return;
  }
  if (const auto last = editor.last_header_under(providers)) {
    editor.insert(editor.table_insertion_after(*last),
                  editor.header_line(provider) + editor.set_strings(provider, {}, values),
                  kTableSpacing);
    return;
  }
  // `model_providers` is made only of dotted keys: continue in that style.
  if (const auto dotted = editor.last_dotted_statement(providers)) {
    const tomledit::DottedPlace place = editor.dotted_place(*dotted, provider);
    editor.insert(place.at, editor.set_strings(provider, place.relative, values));
  }
}

void set_provider(Editor& editor, const ProviderConfigEdit& edit) {
  const KeyPath providers{std::string(kProvidersTable)};
  const KeyPath provider{std::string(kProvidersTable), edit.provider_id};
  const KeyValues& values = edit.provider;

  // `model_providers` must be a table: a plain value, an inline table or an
  // array of tables is replaced, dropping its content. The same for the
  // provider's own table inside it.
  remove_unless_table(editor, providers);
  remove_unless_table(editor, provider);

  // Removed before the keys are placed, so a table that held only removed
  // keys counts as absent.
  for (const std::string& key : edit.provider_removed) {
    editor.remove_subtree(joined(provider, {key}));
  }
  if (!edit.provider_headers_removed.empty()) {
    editor.remove_entries(
        joined(provider, {std::string(kHeadersTable)}),
        [&](std::string_view name) { return names_any(edit.provider_headers_removed, name); });
  }

  if (!editor.anything_under(providers)) {
    add_providers_table(editor, providers, provider, values);
  } else if (!editor.set_in_existing_table(provider, values)) {
    add_provider_table(editor, providers, provider, values);
  }
}

Result<void> fail_check(std::string what) {
  return fail(AppError::config_parse("the edited configuration " + std::move(what)));
}

const toml::table* table_at(const toml::table& doc, std::string_view key) {
  const toml::node* node = doc.get(key);
  return node != nullptr ? node->as_table() : nullptr;
}

bool holds_string(const toml::table& table, const std::string& key, const std::string& value) {
  const toml::node* node = table.get(key);
  return node != nullptr && node->is_string() && node->as_string()->get() == value;
}

// Erases from `table` the keys named one of `names` in any case; whether it
// erased any.
bool erase_named(toml::table& table, const std::vector<std::string>& names) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table) {
    if (names_any(names, key.str())) keys.emplace_back(key.str());
  }
  for (const std::string& key : keys) table.erase(key);
  return !keys.empty();
}

// The provider's table without what the edit sets or removes.
void erase_edited_provider_keys(toml::table& provider, const ProviderConfigEdit& edit) {
  for (const auto& entry : edit.provider) provider.erase(entry.first);
  for (const std::string& key : edit.provider_removed) provider.erase(key);
  if (toml::node* headers = provider.get(kHeadersTable)) {
    toml::table* headers_table = headers->as_table();
    if (headers_table != nullptr && erase_named(*headers_table, edit.provider_headers_removed) &&
        headers_table->empty()) {
      provider.erase(kHeadersTable);
    }
  }
}

// The document without what the edit sets or removes: the written keys, the
// removed ones, and the provider tables where they were not ordinary tables
// (those are replaced).
toml::table without_edited(toml::table doc, const ProviderConfigEdit& edit) {
  for (const auto& entry : edit.top_level) doc.erase(entry.first);
  for (const std::string& key : edit.top_level_removed) {
    if (const toml::node* node = doc.get(key); node != nullptr && !node->is_table()) doc.erase(key);
  }
  toml::node* providers = doc.get(kProvidersTable);
  if (providers == nullptr) return doc;
  toml::table* providers_table = providers->as_table();
  if (providers_table == nullptr || providers_table->is_inline()) {
    doc.erase(kProvidersTable);
    return doc;
  }
  if (toml::node* provider = providers_table->get(edit.provider_id)) {
    toml::table* provider_table = provider->as_table();
    if (provider_table == nullptr || provider_table->is_inline()) {
      providers_table->erase(edit.provider_id);
    } else {
      erase_edited_provider_keys(*provider_table, edit);
      if (provider_table->empty()) providers_table->erase(edit.provider_id);
    }
  }
  if (providers_table->empty()) doc.erase(kProvidersTable);
  return doc;
}

// Whether the provider's table still holds a key the edit removes.
std::optional<std::string> removed_key_left(const toml::table& provider,
                                            const ProviderConfigEdit& edit) {
  for (const std::string& key : edit.provider_removed) {
    if (provider.contains(key)) return key;
  }
  if (const toml::table* headers = table_at(provider, kHeadersTable)) {
    for (const auto& [key, value] : *headers) {
      if (names_any(edit.provider_headers_removed, key.str())) {
        return std::string(kHeadersTable) + "." + std::string(key.str());
      }
    }
  }
  return std::nullopt;
}

// The new document holds the written values, none of the removed keys, and
// everything else the old one held, unchanged.
Result<void> check_edit(const toml::table* old_doc, const toml::table& new_doc,
                        const ProviderConfigEdit& edit) {
  for (const auto& [key, value] : edit.top_level) {
    if (!holds_string(new_doc, key, value)) return fail_check("lacks the key " + key);
  }
  for (const std::string& key : edit.top_level_removed) {
    if (const toml::node* node = new_doc.get(key); node != nullptr && !node->is_table()) {
      return fail_check("still holds the key " + key);
    }
  }
  const toml::table* providers = table_at(new_doc, kProvidersTable);
  const toml::table* provider = providers ? table_at(*providers, edit.provider_id) : nullptr;
  if (provider == nullptr) return fail_check("lacks the provider table");
  for (const auto& [key, value] : edit.provider) {
    if (!holds_string(*provider, key, value)) return fail_check("lacks the provider key " + key);
  }
  if (const auto left = removed_key_left(*provider, edit)) {
    return fail_check("still holds the provider key " + *left);
  }
  const toml::table empty;
  if (!tomledit::same_toml_value(without_edited(old_doc ? *old_doc : empty, edit),
                                 without_edited(new_doc, edit))) {
    return fail_check("would change other keys");
  }
  return {};
}

}  // namespace

Result<std::string> apply_provider_edit(std::string_view old_text, const ProviderConfigEdit& edit) {
  auto old_doc = tomledit::parse_toml(old_text);
  if (!old_doc) old_text = {};
  auto layout = tomledit::scan(old_text);
  if (!layout) return fail(AppError::config_parse("the configuration's layout is not understood"));

  Editor editor(old_text, std::move(*layout));
  for (const std::string& key : edit.top_level_removed) {
    if (editor.find_statement(KeyPath{key})) editor.remove_subtree(KeyPath{key});
  }
  set_top_level(editor, edit.top_level);
  set_provider(editor, edit);
  std::string text = editor.print();

  // The new text holds the token: the parser's own description, which may
  // quote the text, stays out of the error.
  auto new_doc = tomledit::parse_toml(text);
  if (!new_doc) return fail(AppError::config_parse("the edited configuration does not parse"));
  CXA_TRY(check_edit(old_doc ? &*old_doc : nullptr, *new_doc, edit));
  return text;
}

}  // namespace cxa::codexconfig
