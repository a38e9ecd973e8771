/*
 * Feeds toml_reason parser messages and compares the results: quoted text gives way to a
 * placeholder, while the parser's own words and single quoted characters stay.
 */
#include "codexconfig/tomledit/document.hpp"

#include <gtest/gtest.h>

namespace cxa::codexconfig::tomledit {
namespace {

TEST(TomlReason, KeepsTheParsersWordsAndSingleCharactersAndDropsQuotedText) {
  // Removal runs from the opening quote to the last one, as quoted text may hold quotes itself:
  // 'true', saw 'tru' becomes one placeholder. With no closing quote it runs to the end and a
  // quote is added. A written-out escape or a multi-byte UTF-8 character counts as a single
  // character.
  const struct {
    const char* description;
    const char* reason;
  } cases[] = {
      {"cannot redefine existing string '\"sksk-abcdefghijklmnopqrstuvwxyz0123\" '",
       "cannot redefine existing string '[已脱敏]'"},
      {"cannot redefine existing table ''it's' ' as table",
       "cannot redefine existing table '[已脱敏]' as table"},
      {"expected '-', saw 'a'", "expected '-', saw 'a'"},
      {"expected space or tab, saw '\\u0007'", "expected space or tab, saw '\\u0007'"},
      {"expected a comment or whitespace, saw '\xe5\xaf\x86'",
       "expected a comment or whitespace, saw '\xe5\xaf\x86'"},
      {"'sk-live' could not be interpreted as a value",
       "'[已脱敏]' could not be interpreted as a value"},
      {"expected 'true', saw 'tru'", "expected '[已脱敏]'"},
      {"unterminated 'secret", "unterminated '[已脱敏]'"},
      {"expected month between 1 and 12 (inclusive), saw 13",
       "expected month between 1 and 12 (inclusive), saw 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(toml_reason(c.description), c.reason) << c.description;
}

}  // namespace
}  // namespace cxa::codexconfig::tomledit
