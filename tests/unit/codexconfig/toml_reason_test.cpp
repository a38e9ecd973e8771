/*
 * Puts a secret into TOML texts that cannot be parsed and checks that no answer built from them
 * repeats it. Each text is taken three ways: through parse_toml to the UI error, through the
 * config file on disk to the state as JSON, and through check_config_text to its findings. The
 * secret stands at or near the point of failure, where a parser's message may quote it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codexconfig/commands.hpp"
#include "codexconfig/config_check.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/json.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

using test::write_file;

// A secret written where the parser stops, in each place TOML allows text.
class SecretInABrokenConfig : public ::testing::Test {
 protected:
  // Declared first, as ctx and paths are both taken from t and members are initialised in this
  // order.
  test::TestContext t{"https://127.0.0.1:9"};
  Context& ctx = t.ctx;
  CodexPaths paths = CodexPaths::under(t.home.codex_home());
};

TEST_F(SecretInABrokenConfig, NoAnswerOrErrorRepeatsIt) {
  // A token as the services issue it, and a credential of no known form.
  const std::vector<std::string> secrets = {"sk-abcdefghijklmnopqrstuvwxyz0123",
                                            "reoaixjjiipaeik5s5f5g"};
  for (const std::string& s : secrets) {
    // A repeated key or table, an unquoted word as a value, or a stray x after a string makes each
    // text invalid.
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
      const auto parsed = tomledit::parse_toml(c.text);
      ASSERT_FALSE(parsed);
      const UiError error = parsed.error().to_ui();
      ASSERT_TRUE(error.detail);
      EXPECT_EQ(error.detail->find(s), std::string::npos) << *error.detail;
      // The reason keeps its place in the file.
      EXPECT_NE(error.detail->find("(line "), std::string::npos) << *error.detail;

      // The text does not parse, yet reading the config must still give a state, and the whole of
      // it is searched.
      write_file(paths.config_path, c.text);
      const auto state = read_codex_config(ctx);
      ASSERT_TRUE(state);
      EXPECT_EQ(Json(*state).dump().find(s), std::string::npos) << Json(*state).dump();

      const std::vector<Finding> findings = check_config_text(c.text, ConfigFacts{});
      // Without a finding the loop below would check nothing and pass.
      ASSERT_FALSE(findings.empty());
      for (const Finding& finding : findings) {
        EXPECT_EQ(finding.message.find(s), std::string::npos) << finding.message;
      }
    }
  }
}

}  // namespace
}  // namespace cxa::codexconfig
