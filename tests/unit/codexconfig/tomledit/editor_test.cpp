// The editor on its own, with keys of no particular program: each case edits
// a small text and names the whole text it must print.
#include "codexconfig/tomledit/editor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace cxa::codexconfig::tomledit {
namespace {

// One edit and its whole outcome: print() must equal after byte for byte, so a change to an
// untouched line fails too.
struct EditCase {
  const char* name;
  std::string before;
  std::function<void(Editor&)> edit;
  std::string after;
};

// For cases where table t exists, which the true result confirms; the case of an absent table
// expects false and so has its own lambda.
void set_b(Editor& e) { EXPECT_TRUE(e.set_in_existing_table({"t"}, {{"b", "v"}})); }

TEST(TomlEditor, EditsOnlyWhatItIsAskedTo) {
  // A new key goes after the table's last statement and before blank lines, or right after the
  // header if the table is empty. If the last statement has no line end, the key goes before it: a
  // = 1 stays last and the text still ends without one. A key cannot go before its own header, so
  // an unterminated header gains a line end instead.
  const EditCase cases[] = {
      {"a value in place, its comment kept", "[t]\na = \"x\" # note\n",
       [](Editor& e) {
         // The new value is given as plain text; the editor adds the quotes and writes the line
         // feed as an escape.
         e.replace_string(*e.find_statement({"t", "a"}), "y\n");
       },
       "[t]\na = \"y\\n\" # note\n"},
      {"a key after the table's last statement", "[t]\na = 1\n\n[u]\n", set_b,
       "[t]\na = 1\nb = \"v\"\n\n[u]\n"},
      {"a key after the header of an empty table", "# c\n[t]\n[u]\n", set_b,
       "# c\n[t]\nb = \"v\"\n[u]\n"},
      {"a table of dotted keys stays dotted", "t.a = 1\n# end\n", set_b,
       "t.a = 1\nt.b = \"v\"\n# end\n"},
      {"dotted keys under a parent's header", "[p]\nt.a = 1\n",
       [](Editor& e) {
         // The path is the full one, yet the key is written relative to [p], as t.b and not p.t.b.
         EXPECT_TRUE(e.set_in_existing_table({"p", "t"}, {{"b", "v"}}));
       },
       "[p]\nt.a = 1\nt.b = \"v\"\n"},
      {"an existing key keeps its place", "[t]\nb = 1\nc = 2\n", set_b, "[t]\nb = \"v\"\nc = 2\n"},
      {"CRLF line ends", "[t]\r\na = 1\r\n", set_b, "[t]\r\na = 1\r\nb = \"v\"\r\n"},
      {"a last line without line end stays last", "[t]\na = 1", set_b, "[t]\nb = \"v\"\na = 1"},
      {"a last header without line end gets one", "[t]", set_b, "[t]\nb = \"v\"\n"},
      {"a key that needs quotes", "[t]\n",
       [](Editor& e) {
         e.set_in_existing_table({"t"}, {{"a b", "v"}});
       },
       "[t]\n\"a b\" = \"v\"\n"},
      {"an absent table is left absent", "[u]\n",
       [](Editor& e) {
         EXPECT_FALSE(e.set_in_existing_table({"t"}, {{"b", "v"}}));
       },
       "[u]\n"},
      {"a table with its statements, the comments around it kept",
       "# top\n[t]\na = 1\n[t.sub]\nc = 3\n# about u\n[u]\nb = 2\n",
       [](Editor& e) { e.remove_subtree({"t"}); }, "# top\n# about u\n[u]\nb = 2\n"},
      {"dotted keys under a removed prefix", "t.a = 1\nx = 2\nt.b = 3\n",
       [](Editor& e) { e.remove_subtree({"t"}); }, "x = 2\n"},
      {"inline entries with their commas", "t = { a = 1, B = 2, c = 3, b = 4 }\n",
       [](Editor& e) {
         // Takes out a middle entry and the last one; each takes a comma with it, so none is left
         // before the closing brace.
         e.remove_entries({"t"}, [](std::string_view k) { return k == "B" || k == "b"; });
       },
       "t = { a = 1, c = 3 }\n"},
      {"entries wherever written; the emptied table goes", "[t]\nx = 1\n[t.sub]\ny = 2\n[u]\n",
       [](Editor& e) {
         // The predicate sees the name just below t, so sub matches the header [t.sub] and takes y
         // with it.
         e.remove_entries({"t"}, [](std::string_view k) { return k == "x" || k == "sub"; });
       },
       "[u]\n"},
      {"a table that keeps an entry stays", "[t]\nx = 1\nz = 2\n",
       [](Editor& e) { e.remove_entries({"t"}, [](std::string_view k) { return k == "x"; }); },
       "[t]\nz = 2\n"},
      {"a new table apart from the text before it", "a = 1\n# tail\n",
       [](Editor& e) {
         e.insert(*e.table_end_point(), e.header_line({"t", "x y"}) + e.line("k", "v"),
                  kTableSpacing);
       },
       "a = 1\n# tail\n\n[t.\"x y\"]\nk = \"v\"\n"},
      {"a new table keeps a trailing comment with the table above",
       "[a]\nk = 1\n# about a\n\n# about b\n[b]\n",
       [](Editor& e) { e.insert(e.table_insertion_after(1), e.header_line({"n"}), kTableSpacing); },
       "[a]\nk = 1\n# about a\n\n[n]\n\n# about b\n[b]\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = scan(c.before);
    ASSERT_TRUE(layout.has_value());
    Editor editor(c.before, *layout);
    c.edit(editor);
    EXPECT_EQ(editor.print(), c.after);
  }
}

// Queries answer for the text as edited so far, not for the layout first scanned.
TEST(TomlEditor, AnswersAsTheRemovalsLeaveTheText) {
  const std::string text = "[t]\na = 1\n[t.sub]\n[[arr]]\n";
  Editor editor(text, *scan(text));
  EXPECT_TRUE(editor.find_statement({"t", "a"}).has_value());
  // Sections are numbered from the root at 0, so [t] is 1, [t.sub] is 2 and [[arr]] is 3.
  EXPECT_EQ(editor.header_section({"t"}), 1U);
  // The flag picks the kind of header: true for [[arr]], false for [arr].
  EXPECT_TRUE(editor.has_header({"arr"}, true));
  EXPECT_FALSE(editor.has_header({"arr"}, false));
  EXPECT_EQ(editor.last_header_under({"t"}), 2U);

  editor.remove_subtree({"t", "a"});
  EXPECT_FALSE(editor.find_statement({"t", "a"}).has_value());
  EXPECT_TRUE(editor.anything_in({"t"}));  // its sub-table's header
  editor.remove_subtree({"t", "sub"});
  EXPECT_FALSE(editor.anything_in({"t"}));
  EXPECT_TRUE(editor.anything_under({"t"}));  // its own header
  EXPECT_EQ(editor.print(), "[t]\n[[arr]]\n");
}

TEST(TomlText, SpellsKeysAndStrings) {
  // Control characters without a short escape become four-digit ones, and text beyond ASCII stays
  // as it is.
  EXPECT_EQ(toml_basic_string("a\"b\\c\td\x01\x7F 模型"), "\"a\\\"b\\\\c\\td\\u0001\\u007F 模型\"");
  EXPECT_EQ(toml_key("plain-key_1"), "plain-key_1");
  // Unquoted, the dot would split this into two keys.
  EXPECT_EQ(toml_key("a.b"), "\"a.b\"");
  EXPECT_EQ(dotted_key({"model_providers", "my id", "x"}), "model_providers.\"my id\".x");
}

}  // namespace
}  // namespace cxa::codexconfig::tomledit
