/*
 * Checks how scan divides a TOML text into lines and sections, and how key_locations lists its
 * keys. Offsets in the layout are byte positions in the scanned text, with the end one past the
 * last byte, so the tests cut spans out of that same text. Section 0 is the root, which holds what
 * comes before the first header; each later section has a header and the statements below it.
 * Helpers flatten this into lists of dotted path and value.
 */
#include "codexconfig/tomledit/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cxa::codexconfig::tomledit {
namespace {

struct Found {
  std::string path;   // section path + key, dotted
  std::string value;  // the value's text as written

  bool operator==(const Found&) const = default;
};

// gtest finds this through the argument's namespace and prints readable entries with it when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.path << " = " << found.value;
}

// For comparing only: parts are joined without quotes, so t, 'x.y' and z read t.x.y.z, the same as
// four separate parts.
std::string dotted(const KeyPath& path) {
  std::string out;
  for (const auto& part : path) out += (out.empty() ? "" : ".") + part;
  return out;
}

std::vector<Found> statements(std::string_view text) {
  const auto layout = scan(text);
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
  // hence the explicit return below.
  EXPECT_TRUE(layout.has_value()) << text;
  std::vector<Found> found;
  if (!layout) return found;
  for (const auto& section : layout->sections) {
    for (const auto& statement : section.statements) {
      // A key is written relative to its header, so its parts are appended to the section's path;
      // in the root the key stands alone.
      KeyPath path = section.path();
      path.insert(path.end(), statement.key.begin(), statement.key.end());
      found.push_back(
          {dotted(path), std::string(text.substr(statement.value_begin,
                                                 statement.value_end - statement.value_begin))});
    }
  }
  return found;
}

struct LayoutCase {
  std::string text;
  std::vector<Found> expected;
};

TEST(TomlLayout, FindsEveryStatementWithItsFullPathAndExactValueSpan) {
  // Keys are decoded but values stay as written, quotes and escapes included. Five quotes at the
  // end of a multi-line string are two of content and three that close it. Brackets inside strings
  // neither open a header nor close an array, and the space in a date-time belongs to the value.
  const std::vector<LayoutCase> cases = {
      {"a = 1\nb.c = \"x\" # note\n", {{"a", "1"}, {"b.c", "\"x\""}}},
      {"[t]\n\"quoted key\" = 'lit'\n'x.y'.z=true\n",
       {{"t.quoted key", "'lit'"}, {"t.x.y.z", "true"}}},
      {"[ a . \"b\\u0041\" ]\nk = 2\n", {{"a.bA.k", "2"}}},
      {"s = \"\"\"\n[not.a.header]\nx = 1\n\"\"\"\nn = 2\n",
       {{"s", "\"\"\"\n[not.a.header]\nx = 1\n\"\"\""}, {"n", "2"}}},
      {"q = \"\"\"quote at end\"\"\"\"\"\nm = '''two '''''\n",
       {{"q", "\"\"\"quote at end\"\"\"\"\""}, {"m", "'''two '''''"}}},
      {"e = \"esc \\\" still \\\\\" # c\n", {{"e", "\"esc \\\" still \\\\\""}}},
      {"arr = [\n  1, # one\n  [2, 3],\n  { x = \"]\" },\n]\nz = 0\n",
       {{"arr", "[\n  1, # one\n  [2, 3],\n  { x = \"]\" },\n]"}, {"z", "0"}}},
      {"d = 1979-05-27 07:32:00Z\nt = 07:32:00 # time\nf = -inf\n",
       {{"d", "1979-05-27 07:32:00Z"}, {"t", "07:32:00"}, {"f", "-inf"}}},
      {"[[arr]]\nx = 1\n[[arr]]\nx = 2\n", {{"arr.x", "1"}, {"arr.x", "2"}}},
      {"tab\t=\t\"v\"\t\r\nlast = 1", {{"tab", "\"v\""}, {"last", "1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(statements(c.text), c.expected) << c.text;
}

TEST(TomlLayout, ClassifiesLinesAndNotesTheLineEndStyle) {
  // Six lines in all: the array spreads one statement over two of them, and both are of the
  // statement kind.
  const std::string text = "\xEF\xBB\xBF# c\r\n\r\n[t]\r\nk = [\r\n 1]\r\n# end";
  const auto layout = scan(text);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->line_end, "\r\n");
  EXPECT_FALSE(layout->ends_with_line_end);
  std::vector<LineKind> kinds;
  for (const auto& line : layout->lines) kinds.push_back(line.kind);
  EXPECT_EQ(kinds,
            (std::vector<LineKind>{LineKind::comment, LineKind::blank, LineKind::header,
                                   LineKind::statement, LineKind::statement, LineKind::comment}));
  EXPECT_EQ(layout->lines.front().begin, 3u);  // after the byte-order mark
  EXPECT_EQ(layout->lines.back().end, text.size());
  // The root is there though no statement comes before [t].
  ASSERT_EQ(layout->sections.size(), 2u);
  const Header& header = *layout->sections[1].header;
  // The spans of headers and statements include the line end, unlike a value's.
  EXPECT_EQ(text.substr(header.begin, header.end - header.begin), "[t]\r\n");
  const Statement& statement = layout->sections[1].statements.front();
  EXPECT_EQ(text.substr(statement.begin, statement.end - statement.begin), "k = [\r\n 1]\r\n");
}

TEST(TomlLayout, EmptyTextHasOnlyTheRootAndLineFeedStyle) {
  const auto layout = scan("");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->sections.size(), 1u);
  EXPECT_TRUE(layout->lines.empty());
  EXPECT_EQ(layout->line_end, "\n");
  // There is no unfinished last line, so an empty text counts as ended.
  EXPECT_TRUE(layout->ends_with_line_end);
}

TEST(TomlLayout, TextItCannotFollowGivesNoLayout) {
  // In turn: an open string, an open header, a missing key, text after the value, an open array,
  // an open literal string and an unknown escape.
  for (const char* text :
       {"a = \"open\n", "[t\n", "= 1\n", "a = 1 b\n", "a = [1, 2\n", "a = 'x\n", "k = \"\\q\"\n"}) {
    EXPECT_FALSE(scan(text).has_value()) << text;
  }
}

// An empty name, a dot, a space or a character beyond ASCII each makes quotes necessary.
TEST(TomlLayout, BareKeys) {
  EXPECT_TRUE(is_bare_key("model_providers"));
  EXPECT_TRUE(is_bare_key("A-z_09"));
  EXPECT_FALSE(is_bare_key(""));
  EXPECT_FALSE(is_bare_key("a.b"));
  EXPECT_FALSE(is_bare_key("with space"));
  EXPECT_FALSE(is_bare_key("模型"));
}

}  // namespace
}  // namespace cxa::codexconfig::tomledit

namespace cxa::codexconfig::tomledit {
namespace {

struct Located {
  std::string path;  // full path, dotted; a header in brackets
  std::string value;
  std::size_t line;

  bool operator==(const Located&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Located& found) {
  return out << found.line << ": " << found.path << " = " << found.value;
}

TEST(TomlLayout, KeyLocationsReachIntoInlineTablesWithTheirLines) {
  const std::string text =
      "model_provider = \"x\"\r\n"
      "[model_providers]\r\n"
      "a = { name = \"A\", wire_api = \"chat\" }\r\n"
      "b.wire_api = 'chat'\r\n"
      "c = { http = { retries = 3 }, wire_api = \"chat\" }\r\n"
      "[[hooks.stop]]\r\n"
      "command = [{ x = 1 }]\r\n";
  const auto layout = scan(text);
  ASSERT_TRUE(layout);
  std::vector<Located> found;
  // Locations come in text order, an inline table before its own entries: c, c.http,
  // c.http.retries, then c.wire_api. A header has an empty value span.
  for (const KeyLocation& location : key_locations(*layout)) {
    const std::string path = dotted(location.path);
    found.push_back(
        {location.is_header ? "[" + path + "]" : path,
         std::string(text.substr(location.value_begin, location.value_end - location.value_begin)),
         line_number(text, location.begin)});
  }
  const std::vector<Located> expected = {
      {"model_provider", "\"x\"", 1},
      {"[model_providers]", "", 2},
      {"model_providers.a", "{ name = \"A\", wire_api = \"chat\" }", 3},
      {"model_providers.a.name", "\"A\"", 3},
      {"model_providers.a.wire_api", "\"chat\"", 3},
      {"model_providers.b.wire_api", "'chat'", 4},
      {"model_providers.c", "{ http = { retries = 3 }, wire_api = \"chat\" }", 5},
      {"model_providers.c.http", "{ retries = 3 }", 5},
      {"model_providers.c.http.retries", "3", 5},
      {"model_providers.c.wire_api", "\"chat\"", 5},
      {"[hooks.stop]", "", 6},
      {"hooks.stop.command", "[{ x = 1 }]", 7},  // tables inside arrays are not keys
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace cxa::codexconfig::tomledit
