#include "codexconfig/config_fix.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cxa::codexconfig {
namespace {

TEST(FixWireApiChat, SetsEveryProviderChatToResponsesAndKeepsEveryOtherByte) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"a provider table, CRLF, comment kept",
       "# mine\r\n[model_providers.a]\r\nwire_api = \"chat\"   # old\r\nname = \"a\"",
       "# mine\r\n[model_providers.a]\r\nwire_api = \"responses\"   # old\r\nname = \"a\""},
      {"dotted keys and an inline table with a literal string",
       "[model_providers]\nb.wire_api = 'chat'\nc = { wire_api = \"chat\", name = \"c\" }\n",
       "[model_providers]\nb.wire_api = \"responses\"\nc = { wire_api = \"responses\", name = "
       "\"c\" "
       "}\n"},
      {"the whole providers table inline at the root",
       "model_providers = { d = { wire_api = \"chat\" } }\n",
       "model_providers = { d = { wire_api = \"responses\" } }\n"},
      {"chat elsewhere stays",
       "[other.a]\nwire_api = \"chat\"\n[model_providers.a]\nwire_api = \"responses\"\n"
       "note = \"chat\"\n",
       "[other.a]\nwire_api = \"chat\"\n[model_providers.a]\nwire_api = \"responses\"\n"
       "note = \"chat\"\n"},
      {"an array of tables is no provider table", "[[model_providers.e]]\nwire_api = \"chat\"\n",
       "[[model_providers.e]]\nwire_api = \"chat\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fixed = fix_wire_api_chat(c.before);
    ASSERT_TRUE(fixed) << fixed.error().display_text();
    EXPECT_EQ(*fixed, c.after);
    EXPECT_EQ(fix_wire_api_chat(*fixed), *fixed);  // mending twice changes nothing
  }
}

TEST(FixWireApiChat, TextThatIsNotTomlIsAParseError) {
  const auto fixed = fix_wire_api_chat("[model_providers.a]\nwire_api = \"chat\"\nbroken =\n");
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error().code(), "config_parse_error");
}

}  // namespace
}  // namespace cxa::codexconfig
