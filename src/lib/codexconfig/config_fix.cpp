/*
 * Makes each change twice, as byte edits of the text and as changes to the parsed document, and
 * gives a changed text back only if it parses to the changed document. The layout scan supplies
 * the byte spans, apply_edits splices them and checked compares the two sides. Mends that only
 * take keys away go through remove_keys with a test on full key paths, while the wire_api and
 * provider mends collect their own edits. The profile mends also build the new files' texts, from
 * the text as it was before the tables are removed.
 */
#include "codexconfig/config_fix.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "codexconfig/ignored_keys.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "codexconfig/tomledit/layout.hpp"
#include "codexconfig/tomledit/text.hpp"

namespace cxa::codexconfig {
namespace {

using tomledit::KeyPath;
using tomledit::Layout;
using tomledit::Statement;

constexpr std::string_view kProviders = "model_providers";
constexpr std::string_view kProfiles = "profiles";
constexpr std::string_view kResponses = "responses";

using PathTest = std::function<bool(const KeyPath&)>;

// One replacement of a byte span of the old text.
struct Edit {
  // Offsets into the old text, end exclusive. They stay valid while other edits are collected,
  // because nothing is spliced until apply_edits runs.
  std::size_t begin;
  std::size_t end;
  std::string replacement;
};

// The spans must not overlap: `copied` stands at the end of the last edit, and a later begin
// before it would make the subtraction wrap round. For "abcdef", replacing [1,3) by "X" and [4,5)
// by nothing gives "aXdf".
std::string apply_edits(std::string_view text, std::vector<Edit> edits) {
  std::ranges::sort(edits, {}, &Edit::begin);
  std::string out;
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    out.append(text.substr(copied, edit.begin - copied));
    out += edit.replacement;
    copied = edit.end;
  }
  out.append(text.substr(copied));
  return out;
}

Result<Layout> layout_of(std::string_view text) {
  auto layout = tomledit::scan(text);
  if (!layout) return fail(AppError::config_parse("the layout of the file could not be followed"));
  return std::move(*layout);
}

KeyPath joined(const KeyPath& base, const KeyPath& key) {
  KeyPath path = base;
  path.insert(path.end(), key.begin(), key.end());
  return path;
}

// The removal of the entries of one inline table that `remove` marks, the
// commas between them going with them.
void remove_inline_entries(const std::vector<Statement>& entries, const std::vector<bool>& remove,
                           std::vector<Edit>& edits) {
  const std::size_t n = entries.size();
  // The last entry that stays decides which comma goes with a removed one. In `{ a = 1, b = 2, c =
  // 3 }` with a and c marked, `kept` is 1: a goes up to the start of b, c goes from the end of b,
  // and `{ b = 2 }` is left.
  const auto last_kept = std::ranges::find(remove.rbegin(), remove.rend(), false);
  // Nothing stays, so one edit clears from the first entry to the last and leaves the braces as an
  // empty table. An empty list also lands here and needs no edit, which keeps the subtraction for
  // `kept` from wrapping.
  if (last_kept == remove.rend()) {
    if (n > 0) edits.push_back({entries.front().begin, entries.back().end, ""});
    return;
  }
  const std::size_t kept = n - 1 - static_cast<std::size_t>(last_kept - remove.rbegin());
  for (std::size_t i = 0; i < kept; ++i) {
    if (remove[i]) edits.push_back({entries[i].begin, entries[i + 1].begin, ""});
  }
  // Everything behind the last kept entry goes in one span that starts at that entry's end. This
  // takes the comma after it too, which would otherwise be left trailing.
  if (kept + 1 < n) edits.push_back({entries[kept].end, entries.back().end, ""});
}

void collect_inline(const KeyPath& base, const std::vector<Statement>& entries,
                    const PathTest& remove_path, std::vector<Edit>& edits) {
  std::vector<bool> remove(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const KeyPath path = joined(base, entries[i].key);
    remove[i] = remove_path(path);
    // Only entries that stay are searched further. An edit inside a removed entry would overlap
    // the removal of the whole.
    if (!remove[i]) collect_inline(path, entries[i].inline_entries, remove_path, edits);
  }
  remove_inline_entries(entries, remove, edits);
}

// The edits removing every key, table and inline entry whose full path
// `remove_path` accepts: a statement with its line, a table with its header
// and statements, an inline entry with its comma.
std::vector<Edit> removals(const Layout& layout, const PathTest& remove_path) {
  std::vector<Edit> edits;
  for (const auto& section : layout.sections) {
    const KeyPath base = section.path();
    // Each section is judged by its own path, so removing [a] does not by itself remove a separate
    // [a.b] section. erase_paths drops the whole subtree from the document, so a test meant for a
    // table with subtables must accept their paths as well, or the final comparison fails.
    if (section.header && !section.header->array_of_tables && remove_path(base)) {
      std::size_t end = section.header->end;
      // Starting from the header's end covers a table without statements; otherwise the span grows
      // to the furthest statement.
      for (const Statement& statement : section.statements) end = std::max(end, statement.end);
      edits.push_back({section.header->begin, end, ""});
      continue;
    }
    // Statements of an array-of-tables element are left alone, in step with erase_paths, which
    // goes down into tables but not into arrays.
    if (section.header && section.header->array_of_tables) continue;
    for (const Statement& statement : section.statements) {
      const KeyPath path = joined(base, statement.key);
      if (remove_path(path)) {
        edits.push_back({statement.begin, statement.end, ""});
      } else {
        collect_inline(path, statement.inline_entries, remove_path, edits);
      }
    }
  }
  return edits;
}

// `table` without the keys whose full path `remove_path` accepts.
void erase_paths(toml::table& table, const KeyPath& base, const PathTest& remove_path) {
  // The keys are gathered first and erased after the loop, because erasing an entry during the
  // walk would invalidate its iterator.
  std::vector<std::string> gone;
  for (auto& [key, node] : table) {
    const KeyPath path = joined(base, {std::string(key.str())});
    if (remove_path(path)) {
      gone.emplace_back(key.str());
    } else if (auto* sub = node.as_table()) {
      erase_paths(*sub, path, remove_path);
    }
  }
  for (const std::string& key : gone) table.erase(key);
}

// Empty tables of `expected` that `actual` lacks: removing a table's last
// dotted key removes the table too, while a header stays.
void drop_empty_tables_missing_in(toml::table& expected, const toml::table& actual) {
  std::vector<std::string> gone;
  for (auto& [key, node] : expected) {
    auto* sub = node.as_table();
    if (sub == nullptr) continue;
    const auto* other = actual.get_as<toml::table>(key.str());
    if (other == nullptr) {
      // Only an empty table may be dropped. One that still holds values stays in `expected`, so
      // losing it from the text shows up as a difference.
      if (sub->empty()) gone.emplace_back(key.str());
    } else {
      drop_empty_tables_missing_in(*sub, *other);
    }
  }
  for (const std::string& key : gone) expected.erase(key);
}

// The mended text, checked: it parses to `expected`.
Result<std::string> checked(std::string fixed, toml::table expected) {
  const toml::table actual = CXA_TRY(tomledit::parse_toml(fixed));
  // Must come before the comparison: once `a.b = 1` is removed the text has no `a` at all, while
  // the document still holds it as an empty table.
  drop_empty_tables_missing_in(expected, actual);
  if (!tomledit::same_toml_value(actual, expected)) {
    return fail(AppError::config_parse("the mended file does not hold the intended values"));
  }
  return fixed;
}

// Removes what `remove_path` accepts from the text and the document alike.
Result<ConfigMend> remove_keys(std::string_view text, const PathTest& remove_path) {
  toml::table doc = CXA_TRY(tomledit::parse_toml(text));
  const Layout layout = CXA_TRY(layout_of(text));
  const std::vector<Edit> edits = removals(layout, remove_path);
  if (edits.empty()) return ConfigMend{.config = std::string(text), .files = {}};
  // The same test drives the text edits and the document, so a key removed on one side only is
  // caught by checked.
  erase_paths(doc, {}, remove_path);
  return ConfigMend{.config = CXA_TRY(checked(apply_edits(text, edits), std::move(doc))),
                    .files = {}};
}

// The dotted key written at `pos` (after white space and, for a header, its
// brackets): its span and how many parts it has.
struct WrittenKey {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t parts = 0;
};

// Reads the key from the raw text, one part per turn of the loop, so that a rename can replace the
// key alone and leave brackets, equals sign and value as they are. `model_providers .
// "openai".name = 1` gives three parts and a span from the `m` to the end of `name`.
WrittenKey written_key(std::string_view text, std::size_t pos, bool header) {
  const auto skip_spaces = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  };
  skip_spaces();
  if (header) {
    while (pos < text.size() && text[pos] == '[') ++pos;
    skip_spaces();
  }
  WrittenKey key{.begin = pos, .end = pos, .parts = 0};
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
        // Steps over the escaped character, so that `\"` does not end the quoted part.
        // Single-quoted parts have no escapes and end at the next quote.
        if (text[pos] == '\\') ++pos;
      }
      ++pos;
    } else if (c == '\'') {
      pos = text.find('\'', pos + 1);
      pos = pos == std::string_view::npos ? text.size() : pos + 1;
    } else {
      while (pos < text.size() && tomledit::is_bare_key_char(text[pos])) ++pos;
    }
    ++key.parts;
    // Taken before the following spaces are skipped, so the white space in front of `=`, `]` or a
    // comma stays outside the span. If a dot follows, the next part moves the end further.
    key.end = pos;
    skip_spaces();
    if (pos >= text.size() || text[pos] != '.') break;
    ++pos;
    skip_spaces();
  }
  return key;
}

bool is_reserved(std::string_view id) {
  // The comparison is exact, so `OpenAI` is not reserved.
  return id == "openai" || id == "ollama" || id == "lmstudio";
}

// A profile name that can be a file name of the Codex home as it is.
bool is_plain_file_stem(std::string_view name) {
  // A bare TOML key has only letters, digits, `_` and `-`, so the name can bring no dot or path
  // separator into the file name.
  return !name.empty() && tomledit::is_bare_key(name);
}

}  // namespace

Result<ConfigMend> fix_wire_api_chat(std::string_view text) {
  toml::table doc = CXA_TRY(tomledit::parse_toml(text));
  const Layout layout = CXA_TRY(layout_of(text));
  std::vector<Edit> edits;
  for (const auto& location : tomledit::key_locations(layout)) {
    const auto& path = location.path;
    // Locations carry full paths, so a header, a dotted key and an inline entry all come out as
    // the same three parts. A header at that path is a table and has no string value to replace.
    if (location.is_header || path.size() != 3 || path[0] != kProviders || path[2] != "wire_api") {
      continue;
    }
    auto* providers = doc.get_as<toml::table>(kProviders);
    auto* provider = providers != nullptr ? providers->get_as<toml::table>(path[1]) : nullptr;
    const auto* wire_api =
        provider != nullptr ? provider->get_as<std::string>("wire_api") : nullptr;
    // A value that is not a string gives null here and is left untouched, as is one that is
    // already right.
    if (wire_api == nullptr || wire_api->get() == kResponses) continue;
    edits.push_back(
        {location.value_begin, location.value_end, tomledit::toml_basic_string(kResponses)});
    // The document gets the same change as the text, since checked compares the two.
    provider->insert_or_assign("wire_api", std::string(kResponses));
  }
  if (edits.empty()) return ConfigMend{.config = std::string(text), .files = {}};
  return ConfigMend{.config = CXA_TRY(checked(apply_edits(text, edits), std::move(doc))),
                    .files = {}};
}

Result<ConfigMend> fix_approval_untrusted(std::string_view text) {
  const toml::table doc = CXA_TRY(tomledit::parse_toml(text));
  // The removal below looks at the path alone, so this test is what keeps an `approval_policy`
  // with another value in the file.
  if (tomledit::top_level_string(doc, "approval_policy") != "untrusted") {
    return ConfigMend{.config = std::string(text), .files = {}};
  }
  return remove_keys(text, [](const KeyPath& path) { return path == KeyPath{"approval_policy"}; });
}

Result<ConfigMend> fix_ignored_keys(std::string_view text) {
  return remove_keys(text, [](const KeyPath& path) { return codex_ignores(path); });
}

Result<ConfigMend> remove_key_paths(std::string_view text, const std::vector<KeyPath>& paths) {
  return remove_keys(
      text, [&](const KeyPath& path) { return std::ranges::find(paths, path) != paths.end(); });
}

Result<ConfigMend> fix_reserved_provider_id(std::string_view text) {
  toml::table doc = CXA_TRY(tomledit::parse_toml(text));
  const Layout layout = CXA_TRY(layout_of(text));
  auto* providers = doc.get_as<toml::table>(kProviders);
  if (providers == nullptr) return ConfigMend{.config = std::string(text), .files = {}};
  std::vector<std::pair<std::string, std::string>> renames;  // old id, new id
  for (const auto& [key, node] : *providers) {
    const std::string id(key.str());
    if (!is_reserved(id)) continue;
    std::string renamed = id + "-custom";
    // Counts up until no provider has the id: with openai and openai-custom both present, openai
    // becomes openai-custom-2. Two renames cannot collide, as each new id starts with its own
    // reserved id.
    for (int n = 2; providers->contains(renamed); ++n)
      renamed = id + "-custom-" + std::to_string(n);
    renames.emplace_back(id, renamed);
  }
  if (renames.empty()) return ConfigMend{.config = std::string(text), .files = {}};

  std::vector<Edit> edits;
  const auto active = tomledit::top_level_string(doc, "model_provider");
  for (const auto& location : tomledit::key_locations(layout)) {
    const KeyPath& path = location.path;
    // When `model_provider` is missing or not a string, `active` is empty and no value is edited.
    if (path == KeyPath{"model_provider"} && active) {
      for (const auto& [old_id, new_id] : renames) {
        if (*active == old_id) {
          edits.push_back(
              {location.value_begin, location.value_end, tomledit::toml_basic_string(new_id)});
        }
      }
      continue;
    }
    if (path.size() < 2 || path[0] != kProviders) continue;
    const auto rename =
        std::ranges::find(renames, path[1], &std::pair<std::string, std::string>::first);
    if (rename == renames.end()) continue;
    const WrittenKey key = written_key(text, location.begin, location.is_header);
    // The difference is how many leading path parts come from the enclosing table. Under
    // [model_providers.openai], the key `name` has a path of three parts but writes one; the
    // difference of 2 means the id is not written here, so there is nothing to rename.
    if (key.parts == 0 || key.parts > path.size() || path.size() - key.parts > 1) continue;
    KeyPath written(path.end() - static_cast<std::ptrdiff_t>(key.parts), path.end());
    // Finds the id among the written parts. The header [model_providers.openai] writes both parts
    // of its path, so the id is at index 1; `openai.name` under [model_providers] writes two of
    // three, so it is at index 0.
    written[1 - (path.size() - key.parts)] = rename->second;
    edits.push_back({key.begin, key.end, tomledit::dotted_key(written)});
  }
  for (const auto& [old_id, new_id] : renames) {
    const toml::node_view<toml::node> moved = (*providers)[old_id];
    providers->insert_or_assign(new_id, *moved.as_table());
    providers->erase(old_id);
    // `active` still names the provider from before the renames. An empty one equals no id, so the
    // key is not added to a file that lacks it.
    if (active == old_id) doc.insert_or_assign("model_provider", new_id);
  }
  return ConfigMend{.config = CXA_TRY(checked(apply_edits(text, edits), std::move(doc))),
                    .files = {}};
}

namespace {

// The lines under the `[profiles.<name>]` header, comments included, up to
// the next header: the profile as its user wrote it, when that one section
// holds all of it (the caller compares the values). None when the profile is
// not written as a section of its own.
std::optional<std::string> profile_section_text(std::string_view text, const Layout& layout,
                                                const std::string& name) {
  const KeyPath path{std::string(kProfiles), name};
  const auto& sections = layout.sections;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& header = sections[i].header;
    // The path must match exactly, so [profiles.x.sub] is not taken for profile x.
    if (!header || header->array_of_tables || header->path != path) continue;
    // Any next header ends the body, one of the profile's own subtables included. Such a body
    // lacks values, which the caller notices by comparing.
    const std::size_t end = i + 1 < sections.size() && sections[i + 1].header
                                ? sections[i + 1].header->begin
                                : text.size();
    // Starts behind the header, which turns the profile's keys into top-level keys of the new
    // file.
    std::string body(text.substr(header->end, end - header->end));
    // Blank lines that only separated it from the next table stay behind.
    while (body.ends_with("\n\n") || body.ends_with("\r\n\r\n")) {
      // Takes off one line break per turn, two bytes for CRLF, until a single one is left:
      // "a\n\n\n" ends as "a\n".
      body.resize(body.size() - (body.ends_with("\r\n\r\n") ? 2 : 1));
    }
    // The section may end the file without a final line break; the one added follows the file's
    // own line ends.
    if (!body.empty() && body.back() != '\n') body += layout.line_end;
    return body;
  }
  return std::nullopt;
}

// The profile's values as a file of their own: its section's text where that
// holds exactly them, else the values as the TOML writer prints them.
Result<std::string> profile_file_text(std::string_view text, const Layout& layout,
                                      const std::string& name, const toml::table& profile) {
  if (const auto body = profile_section_text(text, layout, name)) {
    const auto reread = tomledit::parse_toml(*body);
    // Keeps the user's comments and layout whenever the section is the whole profile. If part of
    // it stands elsewhere, as in [profiles.x.sub], the values differ and the printed form below is
    // used instead.
    if (reread && tomledit::same_toml_value(*reread, profile)) return *body;
  }
  // Its keys at the top of the new file, even when it was written inline.
  toml::table top = profile;
  top.is_inline(false);
  std::ostringstream printed;
  printed << toml::toml_formatter{top};
  std::string file_text = printed.str();
  if (!file_text.empty() && file_text.back() != '\n') file_text += '\n';
  // The new file must hold exactly the profile's values.
  const toml::table reread = CXA_TRY(tomledit::parse_toml(file_text));
  if (!tomledit::same_toml_value(reread, profile)) {
    return fail(AppError::config_parse("the profile file does not hold the profile's values"));
  }
  return file_text;
}

}  // namespace

Result<ConfigMend> fix_profile_tables(std::string_view text) {
  const toml::table doc = CXA_TRY(tomledit::parse_toml(text));
  const auto* profiles = doc.get_as<toml::table>(kProfiles);
  if (profiles == nullptr) return ConfigMend{.config = std::string(text), .files = {}};
  const Layout layout = CXA_TRY(layout_of(text));
  std::vector<std::string> names;
  std::vector<MendedFile> files;
  for (const auto& [key, node] : *profiles) {
    const auto* profile = node.as_table();
    // An entry of `profiles` that is not a table is no profile: it gets no file and stays in
    // config.toml.
    if (profile == nullptr) continue;
    const std::string name(key.str());
    if (!is_plain_file_stem(name)) {
      // One unsuitable name fails the whole mend, so no result moves some profiles and leaves
      // others behind.
      return fail(AppError::config_parse("the profile name cannot be a file name: " + name));
    }
    names.push_back(name);
    files.push_back({.name = name + ".config.toml",
                     .text = CXA_TRY(profile_file_text(text, layout, name, *profile))});
  }
  if (names.empty()) return ConfigMend{.config = std::string(text), .files = {}};
  ConfigMend mend = CXA_TRY(remove_keys(text, [&](const KeyPath& path) {
    // Accepts everything at or below a moved profile, so subtables with headers of their own go
    // too. `profiles` itself has one part and is not accepted, so a bare [profiles] header stays.
    return path.size() >= 2 && path[0] == kProfiles &&
           std::ranges::find(names, path[1]) != names.end();
  }));
  // Attached last because remove_keys returns no files; this point is reached only when the
  // shortened config has passed its check.
  mend.files = std::move(files);
  return mend;
}

Result<ConfigMend> fix_legacy_profile(std::string_view text) {
  const toml::table doc = CXA_TRY(tomledit::parse_toml(text));
  // Looks for the key whatever its type. Without it the profile tables stay where they are, even
  // if there are some.
  if (!doc.contains("profile")) return ConfigMend{.config = std::string(text), .files = {}};
  const ConfigMend without =
      CXA_TRY(remove_keys(text, [](const KeyPath& path) { return path == KeyPath{"profile"}; }));
  // Runs on the text that has already lost the `profile` line, so the result holds both changes.
  // With no profile tables that text comes back as it is, and a failure here fails the whole mend.
  return fix_profile_tables(without.config);
}

}  // namespace cxa::codexconfig
