#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cxa {
namespace {

TEST(TrimUnicodeSpace, RemovesEveryWhiteSpaceKindAtBothEndsOnly) {
  EXPECT_EQ(trim_unicode_space("\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000 x y "
                               "\t\n\v\f\r"),
            "x y");
  EXPECT_EQ(trim_unicode_space("\u200B x"), "\u200B x");  // zero width space is not white space
  EXPECT_EQ(trim_unicode_space("模型\u3000"), "模型");
  EXPECT_EQ(trim_unicode_space("   "), "");
}

TEST(TrimUnicodeSpace, TrimsToolOutputOnBothEndsOnly) {
  EXPECT_EQ(trim_unicode_space(" \t\r\n14.5\n"), "14.5");
  // NO-BREAK SPACE, IDEOGRAPHIC SPACE and NEXT LINE are white space too.
  EXPECT_EQ(trim_unicode_space("\u00a0\u3000codex 1.0\u0085"), "codex 1.0");
  EXPECT_EQ(trim_unicode_space("a \u3000 b"), "a \u3000 b");
  EXPECT_EQ(trim_unicode_space("\u3000"), "");
  // ZERO WIDTH SPACE is not White_Space and stays.
  EXPECT_EQ(trim_unicode_space("\u200bx"), "\u200bx");
  EXPECT_EQ(trim_unicode_space("版本"), "版本");
}

TEST(UnicodeSpaceLength, MeasuresTheCharacterAtAPosition) {
  const std::string text = "a\u3000\u00a0 \u200b";
  EXPECT_EQ(unicode_space_length(text, 0), 0u);  // a
  EXPECT_EQ(unicode_space_length(text, 1), 3u);  // U+3000
  EXPECT_EQ(unicode_space_length(text, 4), 2u);  // U+00A0
  EXPECT_EQ(unicode_space_length(text, 6), 1u);  // space
  EXPECT_EQ(unicode_space_length(text, 7), 0u);  // U+200B is not white space
  EXPECT_EQ(unicode_space_length(text, text.size()), 0u);
}

TEST(AppendUtf8, EncodesEachLengthClass) {
  std::string out;
  for (const char32_t c : {U'A', U'\u00e9', U'\u6a21', U'\U0001F600'}) append_utf8(out, c);
  EXPECT_EQ(out, "A\u00e9\u6a21\U0001F600");
}

TEST(AsciiLower, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Codex.DMG-\u00c9x"), "codex.dmg-\u00c9x");
  EXPECT_EQ(ascii_lower('Z'), 'z');
  EXPECT_EQ(ascii_lower('['), '[');
}

}  // namespace
}  // namespace cxa
