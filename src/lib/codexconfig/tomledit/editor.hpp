#pragma once

// tomledit/: a format-preserving editor of TOML text. It reads where things
// are in the text (layout.hpp), sets string values, inserts lines and tables
// and removes keys, tables and inline-table entries as splices against the
// old text (splice.hpp), so comments, order, blank lines and every byte it
// does not edit stay as they were. It knows TOML only, no program's keys:
// the caller decides which key goes where. The folder includes only core/
// and itself.
//
// An Editor answers its questions about the text as the removals made so far
// leave it; insertions and replaced values are not looked at again. Positions
// are byte offsets into the old text.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codexconfig/tomledit/layout.hpp"
#include "codexconfig/tomledit/splice.hpp"
#include "codexconfig/tomledit/text.hpp"

namespace cxa::codexconfig::tomledit {

// Keys and their string values, in the order they are to be written.
using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Whether a key (one decoded part of a path) is one of those meant.
using KeyTest = std::function<bool(std::string_view)>;

// A statement of the layout: its section and its index in that section.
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
inline constexpr Spacing kTableSpacing{.blank_before = true, .blank_after = true};

// Where new dotted keys of a table go after a statement, and the part of the
// table's path they are written with, relative to the statement's section.
struct DottedPlace {
  std::size_t at = 0;
  KeyPath relative;
};

class Editor {
 public:
  Editor(std::string_view text, Layout layout);

  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] const Layout& layout() const { return layout_; }

  // The new text: the old one with every splice made so far.
  [[nodiscard]] std::string print() const;

  // ---- finding keys and tables ----

  // The statement that sets exactly `path`.
  [[nodiscard]] std::optional<StatementRef> find_statement(const KeyPath& path) const;
  // Whether a `[path]` (or, with `array_of_tables`, `[[path]]`) header is left.
  [[nodiscard]] bool has_header(const KeyPath& path, bool array_of_tables) const;
  // The section of the ordinary table header `[path]`.
  [[nodiscard]] std::optional<std::size_t> header_section(const KeyPath& path) const;
  // The first and last section whose header is at or under `prefix`.
  [[nodiscard]] std::optional<std::size_t> first_header_under(const KeyPath& prefix) const;
  [[nodiscard]] std::optional<std::size_t> last_header_under(const KeyPath& prefix) const;
  // The last statement that defines something under `table` through dotted
  // keys from a section above it (the root or a parent table's header).
  [[nodiscard]] std::optional<StatementRef> last_dotted_statement(const KeyPath& table) const;
  // Whether a statement or header is at or under `prefix`.
  [[nodiscard]] bool anything_under(const KeyPath& prefix) const;
  // Whether anything is still set in the table at `table`: a statement at or
  // under it, or the header of a table inside it.
  [[nodiscard]] bool anything_in(const KeyPath& table) const;
  // The header of section `s`; every section but the root (0) has one.
  [[nodiscard]] const Header& header_of(std::size_t s) const;
  // The full key path of a statement: its section's path and its key.
  [[nodiscard]] KeyPath full_path(const StatementRef& ref) const;

  // ---- removing ----

  void remove_statement(const StatementRef& ref);
  // Removes every statement and header at or under `prefix`, whole lines.
  void remove_subtree(const KeyPath& prefix);
  // Removes the entries of the table at `table` whose key `named` accepts,
  // wherever they are written: under its header, as dotted keys or inside it
  // as an inline table. The table goes too when nothing is left in it.
  void remove_entries(const KeyPath& table, const KeyTest& named);

  // ---- setting ----

  // Gives the statement at `ref` the string `value`, in place.
  void replace_string(const StatementRef& ref, std::string_view value);
  // Sets each key of `table` to its string: an existing statement keeps its
  // place and gets the new value; a missing key becomes a line of the
  // returned block, written as `relative` + key (dotted) when the table is
  // made of dotted keys.
  std::string set_strings(const KeyPath& table, const KeyPath& relative, const KeyValues& values);
  // Sets the keys of `table` where it already has a header or dotted keys;
  // false (and nothing set) when it has neither.
  bool set_in_existing_table(const KeyPath& table, const KeyValues& values);
  // Inserts `text` at `at`, with the blank lines `spacing` asks for.
  void insert(std::size_t at, std::string text, Spacing spacing = {});

  // ---- places ----

  // Where a line goes after `statement`: after its line end, or in front of
  // it when it is the last line and has none (that line stays as it is).
  [[nodiscard]] std::size_t after_statement(const Statement& statement) const;
  // Where new keys of the table headed by section `s` go. An empty table
  // whose header is the last line without a line end gets one.
  std::size_t key_insertion_point(std::size_t s);
  // Where a new table goes after the table headed by section `s`: in front
  // of the next header and the comment lines directly above it, so comments
  // that trail the table stay with it.
  [[nodiscard]] std::size_t table_insertion_after(std::size_t s) const;
  // The start of the comment lines directly above the line at `begin`.
  [[nodiscard]] std::size_t comment_run_start(std::size_t begin) const;
  // Where a new table goes: the end of the text. When the last line has no
  // line end it stays the last line: the table goes in front of the comments
  // at the end, or in front of the last table's header. None when the text
  // ends in a top-level statement without a line end.
  [[nodiscard]] std::optional<std::size_t> table_end_point() const;
  // Where new dotted keys of `table` go after the statement `ref`.
  [[nodiscard]] DottedPlace dotted_place(const StatementRef& ref, const KeyPath& table) const;

  // ---- lines, with the text's own line end ----

  [[nodiscard]] std::string line(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string header_line(const KeyPath& path) const;

 private:
  bool remove_inline_entries(const StatementRef& ref, const KeyTest& named);
  [[nodiscard]] bool unterminated_at(std::size_t end) const;

  std::string_view text_;
  Layout layout_;
  std::vector<std::vector<bool>> removed_;
  std::vector<bool> removed_headers_;
  std::vector<Splice> splices_;
};

}  // namespace cxa::codexconfig::tomledit
