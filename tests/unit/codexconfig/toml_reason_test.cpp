#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codexconfig/commands.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/toml_document.hpp"
#include "core/json.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

using test::write_file;

TEST(TomlReason, KeepsTheParsersWordsAndSingleCharactersAndDropsQuotedText) {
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

// A secret written where the parser stops, in each place TOML allows text.
class SecretInABrokenConfig : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
};

TEST_F(SecretInABrokenConfig, NoAnswerOrErrorRepeatsIt) {
  // A token as the services issue it, and a credential of no known form.
  const std::vector<std::string> secrets = {"sk-abcdefghijklmnopqrstuvwxyz0123",
                                            "relaycredential0x7f3a"};
  for (const std::string& s : secrets) {
    const struct {
      const char* place;
      std::string text;
    } cases[] = {
        {"bare key", s + " = 1\n" + s + " = 2\n"},
        {"quoted key", "\"" + s + "\" = 1\n\"" + s + "\" = 2\n"},
        {"literal key", "'" + s + "' = 1\n'" + s + "' = 2\n"},
        {"dotted key", "a." + s + " = 1\na." + s + " = 2\n"},
        {"table header", "[" + s + "]\n[" + s + "]\n"},
        {"bare value", "k = " + s + "\nk = " + s + "\n"},
        {"quoted value", "k = \"" + s + "\"\nk = \"" + s + "\" x\n"},
        {"comment", "k = 1 # " + s + "\nk = 2 # " + s + "\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.place) + " " + s);
      const auto parsed = parse_toml(c.text);
      ASSERT_FALSE(parsed);
      const UiError error = parsed.error().to_ui();
      ASSERT_TRUE(error.detail);
      EXPECT_EQ(error.detail->find(s), std::string::npos) << *error.detail;
      // The reason keeps its place in the file.
      EXPECT_NE(error.detail->find("(line "), std::string::npos) << *error.detail;

      write_file(paths.config_path, c.text);
      const auto state = read_codex_config(ctx);
      ASSERT_TRUE(state);
      EXPECT_EQ(Json(*state).dump().find(s), std::string::npos) << Json(*state).dump();

      const std::vector<Finding> findings = check_config_text(c.text, ConfigFacts{});
      ASSERT_FALSE(findings.empty());
      for (const Finding& finding : findings) {
        EXPECT_EQ(finding.message.find(s), std::string::npos) << finding.message;
      }
    }
  }
}

}  // namespace
}  // namespace cxa::codexconfig
