#pragma once

// Where things are in a TOML document: every line, every table header and
// every key/value statement with the byte span of its value. The editor
// (editor.hpp) edits the text at these positions, so everything else stays
// byte for byte.
//
// The scanner expects text that a TOML parser has already accepted; it does
// not judge validity, it only finds the structure. Text it cannot follow
// yields no layout.
//
// Part of tomledit/, which includes only core/ and itself.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/tomledit/text.hpp"

namespace cxa::codexconfig::tomledit {

enum class LineKind { blank, comment, statement, header };

struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;  // after the line end, or the end of the text
  LineKind kind = LineKind::blank;
};

// `key = value`, possibly spanning several lines (multi-line strings, arrays).
struct Statement {
  KeyPath key;            // as written, relative to the section
  std::size_t begin = 0;  // start of the line holding the key
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  std::size_t end = 0;  // after the line end that closes the statement
  // When the value is an inline table, its `key = value` entries, each with
  // its key relative to this statement's, `begin` at its key and `end` at the
  // end of its value.
  std::vector<Statement> inline_entries;
};

// `[a.b]` or `[[a.b]]`.
struct Header {
  KeyPath path;
  bool array_of_tables = false;
  std::size_t begin = 0;  // start of the header line
  std::size_t end = 0;    // after its line end
};

// The statements under one header; the first section is the root (no header).
struct Section {
  std::optional<Header> header;
  std::vector<Statement> statements;

  [[nodiscard]] KeyPath path() const { return header ? header->path : KeyPath{}; }
};

struct Layout {
  std::vector<Section> sections;  // the root first, then one per header in file order
  std::vector<Line> lines;
  std::string line_end;            // "\r\n" when the first line end is CRLF, else "\n"
  bool ends_with_line_end = true;  // also true for empty text
};

std::optional<Layout> scan(std::string_view text);

// Where one key is set: a `key = value` statement (inline-table entries
// included) or a table header, with its full key path from the root. Under
// an array-of-tables header the path names the array, without an index.
struct KeyLocation {
  KeyPath path;
  std::size_t begin = 0;  // start of the statement's line, of the entry's key or of the header
  std::size_t value_begin = 0;  // the value's span; empty for a header
  std::size_t value_end = 0;
  bool is_header = false;
};

// Every statement, inline-table entry and header of the layout, in file order.
std::vector<KeyLocation> key_locations(const Layout& layout);

// The 1-based number of the line holding byte `offset` of `text`.
std::size_t line_number(std::string_view text, std::size_t offset);

}  // namespace cxa::codexconfig::tomledit
