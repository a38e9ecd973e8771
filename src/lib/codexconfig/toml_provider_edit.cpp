#include "codexconfig/toml_provider_edit.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "codexconfig/toml_document.hpp"
#include "codexconfig/toml_layout.hpp"
#include "codexconfig/toml_text.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

using toml_layout::Header;
using toml_layout::KeyPath;
using toml_layout::Layout;
using toml_layout::LineKind;
using toml_layout::Section;
using toml_layout::Statement;

constexpr std::string_view kProvidersTable = "model_providers";
constexpr std::string_view kHeadersTable = "http_headers";

// Whether `key` is one of `names`, in any ASCII case (header names).
bool names_any(const std::vector<std::string>& names, std::string_view key) {
  const std::string lower = ascii_lower(key);
  return std::ranges::any_of(names,
                             [&](const std::string& name) { return ascii_lower(name) == lower; });
}

bool starts_with(const KeyPath& path, const KeyPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

KeyPath joined(KeyPath path, const KeyPath& more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

std::string dotted_key(const KeyPath& path) {
  std::string out;
  for (const auto& part : path) {
    if (!out.empty()) out.push_back('.');
    out += toml_key(part);
  }
  return out;
}

struct StatementRef {
  std::size_t section = 0;
  std::size_t index = 0;
};

// Blank lines around an insertion, kept from the text around it: a blank
// line is added only where there is none yet.
struct Spacing {
  bool blank_before = false;
  bool blank_after = false;
};
// A new table stands apart from what comes before and after it.
constexpr Spacing kTableSpacing{.blank_before = true, .blank_after = true};

// Collects splices against the old text, then prints the new text.
class Editor {
 public:
  Editor(std::string_view text, Layout layout) : text_(text), layout_(std::move(layout)) {
    for (const auto& section : layout_.sections) {
      removed_.emplace_back(section.statements.size(), false);
    }
    removed_headers_.assign(layout_.sections.size(), false);
  }

  void set_top_level(const KeyValues& values) {
    std::string block;
    for (const auto& [key, value] : values) {
      const KeyPath path{key};
      if (const auto ref = find_statement(path)) {
        replace_value(*ref, value);
        continue;
      }
      remove_subtree(path);
      block += line(toml_key(key), value);
    }
    if (block.empty()) return;
    const Section& root = layout_.sections.front();
    if (!root.statements.empty()) {
      insert(after_statement(root.statements.back()), std::move(block));
    } else if (layout_.sections.size() > 1) {
      insert(comment_run_start(header_of(1).begin), std::move(block), {.blank_after = true});
    } else {
      // Only comments and blank lines: there is always room at the end.
      const std::size_t at = table_end_point().value_or(text_.size());
      insert(at, std::move(block), {.blank_after = at < text_.size()});
    }
  }

  void set_provider(const ProviderConfigEdit& edit) {
    const KeyPath providers{std::string(kProvidersTable)};
    const KeyPath provider{std::string(kProvidersTable), edit.provider_id};
    const KeyValues& values = edit.provider;

    // `model_providers` must be a table: a plain value, an inline table or
    // an array of tables is replaced, dropping its content. The same for
    // the provider's own table inside it.
    remove_unless_table(providers);
    remove_unless_table(provider);

    // Removed before the keys are placed, so a table that held only removed
    // keys counts as absent.
    for (const std::string& key : edit.provider_removed) remove_subtree(joined(provider, {key}));
    remove_named_entries(joined(provider, {std::string(kHeadersTable)}),
                         edit.provider_headers_removed);

    if (!anything_under(providers)) {
      add_providers_table(providers, provider, values);
    } else if (!set_in_existing_table(provider, values)) {
      add_provider_table(providers, provider, values);
    }
  }

  [[nodiscard]] std::string print() const {
    // By position; at one position insertions before removals, and
    // otherwise in the order they were made.
    std::vector<std::size_t> order(splices_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      const Splice& x = splices_[a];
      const Splice& y = splices_[b];
      return std::tuple(x.begin, !x.is_insertion(), a) < std::tuple(y.begin, !y.is_insertion(), b);
    });

    const std::string& eol = layout_.line_end;
    const std::string blank = eol + eol;
    std::string out;
    std::size_t cursor = 0;
    bool blank_pending = false;
    const auto copy_old = [&](std::size_t end) {
      if (end <= cursor) return;
      const std::string_view chunk = text_.substr(cursor, end - cursor);
      if (blank_pending && !chunk.starts_with(eol) && !out.empty()) out += eol;
      blank_pending = false;
      out += chunk;
      cursor = end;
    };
    for (const std::size_t index : order) {
      const Splice* splice = &splices_[index];
      copy_old(splice->begin);
      if (splice->is_insertion()) {
        if ((splice->blank_before || blank_pending) && !out.empty() && !out.ends_with(blank)) {
          out += eol;
        }
        blank_pending = splice->blank_after;
        out += splice->text;
      } else {
        out += splice->text;
        cursor = std::max(cursor, splice->end);
      }
    }
    copy_old(text_.size());
    return out;
  }

 private:
  struct Splice {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    bool blank_before = false;
    bool blank_after = false;
    [[nodiscard]] bool is_insertion() const { return begin == end; }
  };

  // Removes the entries of the table at `table` whose key is one of `names`
  // in any case, wherever they are written: under its header, as dotted keys
  // or inside it as an inline table. The table goes too when nothing is left
  // in it.
  void remove_named_entries(const KeyPath& table, const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::vector<KeyPath> named;
    bool removed_any = false;
    for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
      if (s > 0 && !removed_headers_[s]) {
        const KeyPath& path = header_of(s).path;
        if (path.size() > table.size() && starts_with(path, table) &&
            names_any(names, path[table.size()])) {
          named.emplace_back(path.begin(), path.begin() + static_cast<long>(table.size()) + 1);
        }
      }
      for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
        if (removed_[s][i]) continue;
        const KeyPath path = full_path(s, i);
        if (path.size() > table.size() && starts_with(path, table) &&
            names_any(names, path[table.size()])) {
          named.emplace_back(path.begin(), path.begin() + static_cast<long>(table.size()) + 1);
        } else if (path == table) {
          removed_any = remove_inline_entries({s, i}, names) || removed_any;
        }
      }
    }
    for (const KeyPath& path : named) remove_subtree(path);
    removed_any = removed_any || !named.empty();
    if (removed_any && !anything_in(table)) remove_subtree(table);
  }

  // Removes the entries of the inline table at `ref` whose first key part is
  // one of `names`, with the comma that joins each to its neighbour; the
  // whole statement when none would be left. Whether it removed anything.
  bool remove_inline_entries(const StatementRef& ref, const std::vector<std::string>& names) {
    const std::vector<Statement>& entries =
        layout_.sections[ref.section].statements[ref.index].inline_entries;
    std::vector<bool> gone(entries.size(), false);
    std::optional<std::size_t> last_kept;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      gone[e] = names_any(names, entries[e].key.front());
      if (!gone[e]) last_kept = e;
    }
    if (std::ranges::none_of(gone, [](bool g) { return g; })) return false;
    if (!last_kept) {
      remove_statement(ref);
      return true;
    }
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (!gone[e]) continue;
      // Before the last kept entry: up to the next entry's key; after it:
      // from the end of the entry in front.
      const Splice cut =
          e < *last_kept
              ? Splice{.begin = entries[e].begin, .end = entries[e + 1].begin, .text = {}}
              : Splice{.begin = entries[e - 1].end, .end = entries[e].end, .text = {}};
      splices_.push_back(cut);
    }
    return true;
  }

  // Whether anything is still set in the table at `table`: a statement at or
  // under it, or the header of a table inside it.
  [[nodiscard]] bool anything_in(const KeyPath& table) const {
    for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
      const KeyPath& path = layout_.sections[s].path();
      if (s > 0 && !removed_headers_[s] && path.size() > table.size() && starts_with(path, table)) {
        return true;
      }
      for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
        if (!removed_[s][i] && starts_with(full_path(s, i), table)) return true;
      }
    }
    return false;
  }

  void remove_statement(const StatementRef& ref) {
    removed_[ref.section][ref.index] = true;
    const Statement& statement = layout_.sections[ref.section].statements[ref.index];
    splices_.push_back(Splice{.begin = statement.begin, .end = statement.end, .text = {}});
  }

  // Removes the value at `path` unless it is an ordinary table: a plain
  // value, an inline table or an array of tables.
  void remove_unless_table(const KeyPath& path) {
    if (find_statement(path) || has_header(path, true)) remove_subtree(path);
  }

  // There is no `model_providers` yet: writes it with the provider's table.
  void add_providers_table(const KeyPath& providers, const KeyPath& provider,
                           const KeyValues& values) {
    if (const auto at = table_end_point()) {
      std::string block = header_line(providers) + layout_.line_end + header_line(provider);
      block += keys_block(provider, {}, values);
      insert(*at, std::move(block), {.blank_before = true, .blank_after = *at < text_.size()});
    } else {
      // The text ends in a top-level statement without a line end, and that
      // line stays last: the table is written with dotted keys above it.
      const Statement& last = layout_.sections.front().statements.back();
      insert(last.begin, keys_block(provider, provider, values));
    }
  }

  // Sets the keys of `table` where it already has a header or dotted keys;
  // false when it has neither.
  bool set_in_existing_table(const KeyPath& table, const KeyValues& values) {
    if (const auto section = header_section(table)) {
      std::string block = keys_block(table, {}, values);
      if (!block.empty()) insert(key_insertion_point(*section), std::move(block));
      return true;
    }
    if (const auto dotted = last_dotted_statement(table)) {
      const DottedPlace place = dotted_place(*dotted, table);
      std::string block = keys_block(table, place.relative, values);
      if (!block.empty()) insert(place.at, std::move(block));
      return true;
    }
    return false;
  }

  // The provider's table exists only through headers of its sub-tables, or
  // not at all, inside an existing `model_providers`: gives it a header of
  // its own, or continues `model_providers` in its dotted-key style.
  void add_provider_table(const KeyPath& providers, const KeyPath& provider,
                          const KeyValues& values) {
    if (const auto first = first_header_under(provider)) {
      insert(comment_run_start(header_of(*first).begin),
             header_line(provider) + keys_block(provider, {}, values), kTableSpacing);
      return;
    }
    if (const auto last = last_header_under(providers)) {
      insert(table_insertion_after(*last), header_line(provider) + keys_block(provider, {}, values),
             kTableSpacing);
      return;
    }
    // `model_providers` is made only of dotted keys: continue in that style.
    if (const auto dotted = last_dotted_statement(providers)) {
      const DottedPlace place = dotted_place(*dotted, provider);
      insert(place.at, keys_block(provider, place.relative, values));
    }
  }

  // Where new dotted keys of `table` go after the statement `ref`, and the
  // part of the table's path they are written with, relative to the
  // statement's section.
  struct DottedPlace {
    std::size_t at = 0;
    KeyPath relative;
  };

  [[nodiscard]] DottedPlace dotted_place(const StatementRef& ref, const KeyPath& table) const {
    const Section& section = layout_.sections[ref.section];
    return DottedPlace{
        .at = after_statement(section.statements[ref.index]),
        .relative = KeyPath(table.begin() + static_cast<long>(section.path().size()), table.end())};
  }

  // The header of section `s`; every section but the root (0) has one.
  [[nodiscard]] const Header& header_of(std::size_t s) const {
    static const Header kNone;
    const auto& header = layout_.sections[s].header;
    return header ? *header : kNone;
  }

  [[nodiscard]] KeyPath full_path(std::size_t section, std::size_t index) const {
    return joined(layout_.sections[section].path(),
                  layout_.sections[section].statements[index].key);
  }

  [[nodiscard]] std::string line(const std::string& key, const std::string& value) const {
    return key + " = " + toml_basic_string(value) + layout_.line_end;
  }

  [[nodiscard]] std::string header_line(const KeyPath& path) const {
    return "[" + dotted_key(path) + "]" + layout_.line_end;
  }

  // Sets each key of `table`: an existing statement keeps its place and gets
  // the new value; a missing key becomes a line of the returned block, written
  // as `relative` + key (dotted) when the table is made of dotted keys.
  std::string keys_block(const KeyPath& table, const KeyPath& relative, const KeyValues& values) {
    std::string block;
    for (const auto& [key, value] : values) {
      const KeyPath path = joined(table, {key});
      if (const auto ref = find_statement(path)) {
        replace_value(*ref, value);
        continue;
      }
      remove_subtree(path);
      block += line(dotted_key(joined(relative, {key})), value);
    }
    return block;
  }

  [[nodiscard]] std::optional<StatementRef> find_statement(const KeyPath& path) const {
    for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
      for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
        if (!removed_[s][i] && full_path(s, i) == path) return StatementRef{s, i};
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] bool has_header(const KeyPath& path, bool array_of_tables) const {
    for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
      const Header& header = header_of(s);
      if (!removed_headers_[s] && header.path == path &&
          header.array_of_tables == array_of_tables) {
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] std::optional<std::size_t> header_section(const KeyPath& path) const {
    for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
      const Header& header = header_of(s);
      if (!removed_headers_[s] && !header.array_of_tables && header.path == path) return s;
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<std::size_t> first_header_under(const KeyPath& prefix) const {
    for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
      if (!removed_headers_[s] && starts_with(header_of(s).path, prefix)) return s;
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<std::size_t> last_header_under(const KeyPath& prefix) const {
    std::optional<std::size_t> last;
    for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
      if (!removed_headers_[s] && starts_with(header_of(s).path, prefix)) last = s;
    }
    return last;
  }

  // The last statement that defines something under `table` through dotted
  // keys from a section above it (the root or a parent table's header).
  [[nodiscard]] std::optional<StatementRef> last_dotted_statement(const KeyPath& table) const {
    std::optional<StatementRef> last;
    for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
      const KeyPath section_key = layout_.sections[s].path();
      if (section_key.size() >= table.size() || !starts_with(table, section_key)) continue;
      for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
        const KeyPath path = full_path(s, i);
        if (path.size() > table.size() && starts_with(path, table)) last = StatementRef{s, i};
      }
    }
    return last;
  }

  [[nodiscard]] bool anything_under(const KeyPath& prefix) const {
    for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
      if (s > 0 && !removed_headers_[s] && starts_with(header_of(s).path, prefix)) {
        return true;
      }
      for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
        if (!removed_[s][i] && starts_with(full_path(s, i), prefix)) return true;
      }
    }
    return false;
  }

  // Removes every statement and header at or under `prefix`, whole lines.
  void remove_subtree(const KeyPath& prefix) {
    for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
      const Section& section = layout_.sections[s];
      if (s > 0 && !removed_headers_[s] && starts_with(header_of(s).path, prefix)) {
        removed_headers_[s] = true;
        splices_.push_back(
            Splice{.begin = header_of(s).begin, .end = header_of(s).end, .text = {}});
      }
      for (std::size_t i = 0; i < section.statements.size(); ++i) {
        if (removed_[s][i] || !starts_with(full_path(s, i), prefix)) continue;
        remove_statement({s, i});
      }
    }
  }

  void replace_value(const StatementRef& ref, const std::string& value) {
    const Statement& statement = layout_.sections[ref.section].statements[ref.index];
    splices_.push_back(Splice{.begin = statement.value_begin,
                              .end = statement.value_end,
                              .text = toml_basic_string(value)});
  }

  // Inserts `text` at `at`, with the blank lines `spacing` asks for.
  void insert(std::size_t at, std::string text, Spacing spacing = {}) {
    splices_.push_back(Splice{.begin = at,
                              .end = at,
                              .text = std::move(text),
                              .blank_before = spacing.blank_before,
                              .blank_after = spacing.blank_after});
  }

  [[nodiscard]] bool unterminated_at(std::size_t end) const {
    return end == text_.size() && !layout_.ends_with_line_end;
  }

  // Where a line goes after `statement`: after its line end, or in front of
  // it when it is the last line and has none (that line stays as it is).
  [[nodiscard]] std::size_t after_statement(const Statement& statement) const {
    return unterminated_at(statement.end) ? statement.begin : statement.end;
  }

  // Where new keys of the table headed by section `s` go.
  std::size_t key_insertion_point(std::size_t s) {
    const Section& section = layout_.sections[s];
    if (!section.statements.empty()) return after_statement(section.statements.back());
    if (unterminated_at(header_of(s).end)) {
      // An empty table whose header is the last line, without a line end:
      // the keys can only go after it, so the header gets a line end.
      insert(text_.size(), layout_.line_end);
      return text_.size();
    }
    return header_of(s).end;
  }

  // Where a new table goes after the table headed by section `s`: in front
  // of the next header and the comment lines directly above it, so comments
  // that trail the table stay with it.
  [[nodiscard]] std::size_t table_insertion_after(std::size_t s) const {
    if (s + 1 < layout_.sections.size()) {
      return comment_run_start(header_of(s + 1).begin);
    }
    return table_end_point().value_or(text_.size());
  }

  // The start of the comment lines directly above the line at `begin`.
  [[nodiscard]] std::size_t comment_run_start(std::size_t begin) const {
    auto it = std::find_if(layout_.lines.begin(), layout_.lines.end(),
                           [&](const toml_layout::Line& l) { return l.begin == begin; });
    while (it != layout_.lines.begin() && std::prev(it)->kind == LineKind::comment) --it;
    return it == layout_.lines.end() ? begin : it->begin;
  }

  // Where a new table goes: the end of the text. When the last line has no
  // line end it stays the last line: the table goes in front of the comments
  // at the end, or in front of the last table's header. None when the text
  // ends in a top-level statement without a line end.
  [[nodiscard]] std::optional<std::size_t> table_end_point() const {
    if (layout_.ends_with_line_end || layout_.lines.empty()) return text_.size();
    auto it = layout_.lines.end();
    while (it != layout_.lines.begin() &&
           (std::prev(it)->kind == LineKind::comment || std::prev(it)->kind == LineKind::blank)) {
      --it;
    }
    if (it != layout_.lines.end()) return it->begin;
    const Section& last = layout_.sections.back();
    if (last.header) return comment_run_start(header_of(layout_.sections.size() - 1).begin);
    return std::nullopt;
  }

  std::string_view text_;
  Layout layout_;
  std::vector<std::vector<bool>> removed_;
  std::vector<bool> removed_headers_;
  std::vector<Splice> splices_;
};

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
  if (!same_toml_value(without_edited(old_doc ? *old_doc : empty, edit),
                       without_edited(new_doc, edit))) {
    return fail_check("would change other keys");
  }
  return {};
}

}  // namespace

Result<std::string> apply_provider_edit(std::string_view old_text, const ProviderConfigEdit& edit) {
  auto old_doc = parse_toml(old_text);
  if (!old_doc) old_text = {};
  auto layout = toml_layout::scan(old_text);
  if (!layout) return fail(AppError::config_parse("the configuration's layout is not understood"));

  Editor editor(old_text, std::move(*layout));
  editor.set_top_level(edit.top_level);
  editor.set_provider(edit);
  std::string text = editor.print();

  // The new text holds the token: the parser's own description, which may
  // quote the text, stays out of the error.
  auto new_doc = parse_toml(text);
  if (!new_doc) return fail(AppError::config_parse("the edited configuration does not parse"));
  CXA_TRY(check_edit(old_doc ? &*old_doc : nullptr, *new_doc, edit));
  return text;
}

}  // namespace cxa::codexconfig
