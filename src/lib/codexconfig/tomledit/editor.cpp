/*
 * Plans changes to a TOML text without touching it: each change is queued as a splice, and the new
 * text exists only once it is printed. Lookups walk the scanned layout and mostly pass over what
 * the removal marks hide, while all offsets keep referring to the original text. Inserted text
 * never enters the layout, so a later lookup does not find a key added earlier. Setting values
 * therefore replaces in place what the layout has and hands back lines for the rest, which must
 * then be inserted at one of the computed places. Those places take care of comments above a
 * header and of a last line without a line end.
 */
#include "codexconfig/tomledit/editor.hpp"

#include <algorithm>
#include <iterator>

namespace cxa::codexconfig::tomledit {
namespace {

// Compares whole key parts, and a path counts as starting with itself. The size check comes first
// because `std::equal` would otherwise read past a shorter path.
bool starts_with(const KeyPath& path, const KeyPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

KeyPath joined(KeyPath path, const KeyPath& more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

}  // namespace

Editor::Editor(std::string_view text, Layout layout) : text_(text), layout_(std::move(layout)) {
  for (const auto& section : layout_.sections) {
    // The marks mirror the layout index for index, so a statement's section and index address
    // both.
    removed_.emplace_back(section.statements.size(), false);
  }
  removed_headers_.assign(layout_.sections.size(), false);
}

std::string Editor::print() const { return apply_splices(text_, splices_, layout_.line_end); }

// ---- finding keys and tables ----

std::optional<StatementRef> Editor::find_statement(const KeyPath& path) const {
  for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
    for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
      // Full paths are compared, so `a.b = 1` at the top level and `b = 1` under [a] both answer
      // to a.b. The first in text order wins.
      if (!removed_[s][i] && full_path({s, i}) == path) return StatementRef{s, i};
    }
  }
  return std::nullopt;
}

bool Editor::has_header(const KeyPath& path, bool array_of_tables) const {
  // Section 0 is the top level and has no header, so header searches start at 1.
  for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
    const Header& header = header_of(s);
    if (!removed_headers_[s] && header.path == path && header.array_of_tables == array_of_tables) {
      return true;
    }
  }
  return false;
}

std::optional<std::size_t> Editor::header_section(const KeyPath& path) const {
  for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
    const Header& header = header_of(s);
    // Array-of-tables headers are passed over: several of them may share one path, so the path
    // would not name a single table.
    if (!removed_headers_[s] && !header.array_of_tables && header.path == path) return s;
  }
  return std::nullopt;
}

std::optional<std::size_t> Editor::first_header_under(const KeyPath& prefix) const {
  for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
    if (!removed_headers_[s] && starts_with(header_of(s).path, prefix)) return s;
  }
  return std::nullopt;
}

std::optional<std::size_t> Editor::last_header_under(const KeyPath& prefix) const {
  std::optional<std::size_t> last;
  for (std::size_t s = 1; s < layout_.sections.size(); ++s) {
    if (!removed_headers_[s] && starts_with(header_of(s).path, prefix)) last = s;
  }
  return last;
}

// Finds where a table is written through dotted keys from a section above it. A statement marked
// removed can be returned too; its offsets still name a place in the original text.
std::optional<StatementRef> Editor::last_dotted_statement(const KeyPath& table) const {
  std::optional<StatementRef> last;
  for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
    const KeyPath section_key = layout_.sections[s].path();
    // Only sections strictly above `table` qualify. For model_providers.x these are the top level
    // and [model_providers]; keys under [model_providers.x] itself are not dotted into it.
    if (section_key.size() >= table.size() || !starts_with(table, section_key)) continue;
    for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
      const KeyPath path = full_path({s, i});
      if (path.size() > table.size() && starts_with(path, table)) last = StatementRef{s, i};
    }
  }
  return last;
}

// Counts the prefix itself as well as what is below it, so a bare header of that path is enough.
bool Editor::anything_under(const KeyPath& prefix) const {
  for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
    if (s > 0 && !removed_headers_[s] && starts_with(header_of(s).path, prefix)) {
      return true;
    }
    for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
      if (!removed_[s][i] && starts_with(full_path({s, i}), prefix)) return true;
    }
  }
  return false;
}

bool Editor::anything_in(const KeyPath& table) const {
  for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
    const KeyPath& path = layout_.sections[s].path();
    // Unlike in `anything_under`, the table's own header does not count: [a.h] alone leaves a.h
    // empty, while [a.h.x] or a statement `h = {…}` under [a] does not.
    if (s > 0 && !removed_headers_[s] && path.size() > table.size() && starts_with(path, table)) {
      return true;
    }
    for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
      if (!removed_[s][i] && starts_with(full_path({s, i}), table)) return true;
    }
  }
  return false;
}

const Header& Editor::header_of(std::size_t s) const {
  // Gives the top level an empty header to refer to, so the returned reference is valid for
  // section 0 as well.
  static const Header kNone;
  const auto& header = layout_.sections[s].header;
  return header ? *header : kNone;
}

// The section's path comes first: `b.c = 1` under [a] gives a.b.c.
KeyPath Editor::full_path(const StatementRef& ref) const {
  return joined(layout_.sections[ref.section].path(),
                layout_.sections[ref.section].statements[ref.index].key);
}

// ---- removing ----

void Editor::remove_statement(const StatementRef& ref) {
  // Mark and splice belong together: the mark hides the statement from later lookups and keeps
  // `remove_subtree` from queueing a second cut of the same range.
  removed_[ref.section][ref.index] = true;
  const Statement& statement = layout_.sections[ref.section].statements[ref.index];
  splices_.push_back(Splice{.begin = statement.begin, .end = statement.end, .text = {}});
}

void Editor::remove_subtree(const KeyPath& prefix) {
  for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
    const Section& section = layout_.sections[s];
    // Statements under a removed header share its prefix, so the loop below cuts them too; any
    // left behind would slide into the table above.
    if (s > 0 && !removed_headers_[s] && starts_with(header_of(s).path, prefix)) {
      removed_headers_[s] = true;
      splices_.push_back(Splice{.begin = header_of(s).begin, .end = header_of(s).end, .text = {}});
    }
    for (std::size_t i = 0; i < section.statements.size(); ++i) {
      if (removed_[s][i] || !starts_with(full_path({s, i}), prefix)) continue;
      remove_statement({s, i});
    }
  }
}

void Editor::remove_entries(const KeyPath& table, const KeyTest& named) {
  std::vector<KeyPath> found;
  bool removed_any = false;
  for (std::size_t s = 0; s < layout_.sections.size(); ++s) {
    if (s > 0 && !removed_headers_[s]) {
      const KeyPath& path = header_of(s).path;
      if (path.size() > table.size() && starts_with(path, table) && named(path[table.size()])) {
        // The path is shortened to the entry directly under `table`: for table a.h, a header
        // [a.h.x.y] yields a.h.x, and everything below x goes with it.
        found.emplace_back(path.begin(), path.begin() + static_cast<long>(table.size()) + 1);
      }
    }
    for (std::size_t i = 0; i < layout_.sections[s].statements.size(); ++i) {
      if (removed_[s][i]) continue;
      const KeyPath path = full_path({s, i});
      if (path.size() > table.size() && starts_with(path, table) && named(path[table.size()])) {
        found.emplace_back(path.begin(), path.begin() + static_cast<long>(table.size()) + 1);
      } else if (path == table) {
        // The call stands left of `||` so that it runs even when something was already removed.
        removed_any = remove_inline_entries({s, i}, named) || removed_any;
      }
    }
  }
  // Removal waits until the walk is done. A path found twice does no harm, because the second pass
  // meets only marked items.
  for (const KeyPath& path : found) remove_subtree(path);
  removed_any = removed_any || !found.empty();
  // A table emptied by this call is removed with its header, but one that was already empty stays
  // when nothing matched.
  if (removed_any && !anything_in(table)) remove_subtree(table);
}

// Removes the entries of the inline table at `ref` whose first key part
// `named` accepts, with the comma that joins each to its neighbour; the whole
// statement when none would be left. Whether it removed anything.
bool Editor::remove_inline_entries(const StatementRef& ref, const KeyTest& named) {
  const std::vector<Statement>& entries =
      layout_.sections[ref.section].statements[ref.index].inline_entries;
  std::vector<bool> gone(entries.size(), false);
  std::optional<std::size_t> last_kept;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    gone[e] = named(entries[e].key.front());
    if (!gone[e]) last_kept = e;
  }
  // A value that has no inline entries also ends here, with nothing changed.
  if (std::ranges::none_of(gone, [](bool g) { return g; })) return false;
  if (!last_kept) {
    remove_statement(ref);
    return true;
  }
  // In `{ a = 1, b = 2, c = 3 }`, dropping `a` cuts up to `b`, and dropping `c` cuts from the end
  // of `b`, comma included. Neighbouring cuts touch but do not overlap, and the kept entry
  // guarantees that the neighbour used on either side exists.
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (!gone[e]) continue;
    // Before the last kept entry: up to the next entry's key; after it:
    // from the end of the entry in front.
    const Splice cut =
        e < *last_kept ? Splice{.begin = entries[e].begin, .end = entries[e + 1].begin, .text = {}}
                       : Splice{.begin = entries[e - 1].end, .end = entries[e].end, .text = {}};
    splices_.push_back(cut);
  }
  return true;
}

// ---- setting ----

void Editor::replace_string(const StatementRef& ref, std::string_view value) {
  const Statement& statement = layout_.sections[ref.section].statements[ref.index];
  // Only the value's range is replaced, so the key's spelling and a comment after the value stay
  // as they were.
  splices_.push_back(Splice{.begin = statement.value_begin,
                            .end = statement.value_end,
                            .text = toml_basic_string(value)});
}

// Does half the work itself: existing keys are replaced through splices at once, while lines for
// new keys are only returned, and are lost unless the caller inserts them. `table` is the path to
// look up, `relative` the part of it written in front of each new key.
std::string Editor::set_strings(const KeyPath& table, const KeyPath& relative,
                                const KeyValues& values) {
  std::string block;
  for (const auto& [key, value] : values) {
    const KeyPath path = joined(table, {key});
    if (const auto ref = find_statement(path)) {
      replace_string(*ref, value);
      continue;
    }
    // No statement has this exact path, but dotted keys or a sub-table may lie under it, and
    // beside the new string they would define the key twice.
    remove_subtree(path);
    block += line(dotted_key(joined(relative, {key})), value);
  }
  return block;
}

// Prefers the table's own header and then its dotted keys; false means neither was found and the
// caller has to create the table.
bool Editor::set_in_existing_table(const KeyPath& table, const KeyValues& values) {
  if (const auto section = header_section(table)) {
    std::string block = set_strings(table, {}, values);
    // The place is asked for only when there is something to insert, since `key_insertion_point`
    // may itself queue a line end.
    if (!block.empty()) insert(key_insertion_point(*section), std::move(block));
    return true;
  }
  if (const auto dotted = last_dotted_statement(table)) {
    const DottedPlace place = dotted_place(*dotted, table);
    std::string block = set_strings(table, place.relative, values);
    if (!block.empty()) insert(place.at, std::move(block));
    return true;
  }
  return false;
}

// An empty range makes the splice a pure insertion. The text should bring its own line ends, as
// `line` and `header_line` do.
void Editor::insert(std::size_t at, std::string text, Spacing spacing) {
  splices_.push_back(Splice{.begin = at,
                            .end = at,
                            .text = std::move(text),
                            .blank_before = spacing.blank_before,
                            .blank_after = spacing.blank_after});
}

// ---- places ----

bool Editor::unterminated_at(std::size_t end) const {
  return end == text_.size() && !layout_.ends_with_line_end;
}

std::size_t Editor::after_statement(const Statement& statement) const {
  // A last statement without a line end stays last: behind `a = 1` a new key would run on as `a =
  // 1b = …`, so it goes in front.
  return unterminated_at(statement.end) ? statement.begin : statement.end;
}

std::size_t Editor::key_insertion_point(std::size_t s) {
  const Section& section = layout_.sections[s];
  if (!section.statements.empty()) return after_statement(section.statements.back());
  if (unterminated_at(header_of(s).end)) {
    // The keys can only go after the header, so it gets a line end.
    insert(text_.size(), layout_.line_end);
    return text_.size();
  }
  return header_of(s).end;
}

std::size_t Editor::table_insertion_after(std::size_t s) const {
  if (s + 1 < layout_.sections.size()) {
    // Comments directly above the next header stay with that header, so the new table goes in
    // front of them.
    return comment_run_start(header_of(s + 1).begin);
  }
  return table_end_point().value_or(text_.size());
}

std::size_t Editor::comment_run_start(std::size_t begin) const {
  // From the line at `begin` the walk goes up while the line above is a comment; a blank line or a
  // statement ends the run.
  auto it = std::find_if(layout_.lines.begin(), layout_.lines.end(),
                         [&](const Line& l) { return l.begin == begin; });
  while (it != layout_.lines.begin() && std::prev(it)->kind == LineKind::comment) --it;
  return it == layout_.lines.end() ? begin : it->begin;
}

// Finds the last place where a new table can start on a line of its own.
std::optional<std::size_t> Editor::table_end_point() const {
  if (layout_.ends_with_line_end || layout_.lines.empty()) return text_.size();
  auto it = layout_.lines.end();
  // Trailing comments and blank lines are stepped over, so in a text ending in "# end" without a
  // line end the table goes above that line.
  while (it != layout_.lines.begin() &&
         (std::prev(it)->kind == LineKind::comment || std::prev(it)->kind == LineKind::blank)) {
    --it;
  }
  if (it != layout_.lines.end()) return it->begin;
  const Section& last = layout_.sections.back();
  // The last line is a header or statement without a line end, so the new table goes before that
  // whole section and its comments.
  if (last.header) return comment_run_start(header_of(layout_.sections.size() - 1).begin);
  // With only top-level statements, a header in front of the last one would pull it into the new
  // table, so there is no place.
  return std::nullopt;
}

DottedPlace Editor::dotted_place(const StatementRef& ref, const KeyPath& table) const {
  const Section& section = layout_.sections[ref.section];
  return DottedPlace{
      .at = after_statement(section.statements[ref.index]),
      .relative = KeyPath(table.begin() + static_cast<long>(section.path().size()), table.end())};
}

// ---- lines ----

std::string Editor::line(std::string_view key, std::string_view value) const {
  // `key` is written as given, so it must already be spelled as TOML; only the value is quoted
  // here.
  return std::string(key) + " = " + toml_basic_string(value) + layout_.line_end;
}

std::string Editor::header_line(const KeyPath& path) const {
  return "[" + dotted_key(path) + "]" + layout_.line_end;
}

}  // namespace cxa::codexconfig::tomledit
