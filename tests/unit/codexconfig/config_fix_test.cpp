#include "codexconfig/config_fix.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codexconfig/config_check.hpp"
#include "support/config_variants.hpp"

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
      {"any other value Codex refuses", "[model_providers.f]\nwire_api = 'completions'\n",
       "[model_providers.f]\nwire_api = \"responses\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fixed = fix_wire_api_chat(c.before);
    ASSERT_TRUE(fixed) << fixed.error().display_text();
    EXPECT_EQ(fixed->config, c.after);
    EXPECT_TRUE(fixed->files.empty());
    EXPECT_EQ(fix_wire_api_chat(fixed->config)->config,
              fixed->config);  // mending twice changes nothing
  }
}

TEST(FixWireApiChat, TextThatIsNotTomlIsAParseError) {
  const auto fixed = fix_wire_api_chat("[model_providers.a]\nwire_api = \"chat\"\nbroken =\n");
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error().code(), "config_parse_error");
}

// Each fixable rule's mend on a small file: the text it leaves and the files
// it adds. Every other byte stays.
TEST(ConfigFixes, EachMendLeavesTheExpectedText) {
  const struct {
    std::string_view id;
    const char* name;
    std::string before;
    std::string after;
    std::vector<MendedFile> files;
  } cases[] = {
      {kApprovalUntrusted,
       "the line goes, its neighbours stay",
       "# mine\nmodel = \"m\"\napproval_policy = \"untrusted\"  # old\nsandbox_mode = "
       "\"read-only\"\n",
       "# mine\nmodel = \"m\"\nsandbox_mode = \"read-only\"\n",
       {}},
      {kApprovalUntrusted,
       "another policy stays",
       "approval_policy = \"never\"\n",
       "approval_policy = \"never\"\n",
       {}},
      {kWireApiChat,
       "chat becomes responses",
       "[model_providers.a]\r\nwire_api = \"chat\"\r\n",
       "[model_providers.a]\r\nwire_api = \"responses\"\r\n",
       {}},
      {kIgnoredKey,
       "top level, provider, feature and inline entries",
       "preferred_auth_method = \"apikey\"\nmodel = \"m\"\n[model_providers.a]\nname = \"a\"\n"
       "api_key = \"sk-x\"\n[features]\nplan_tool = true\nshell_tool = true\n"
       "[model_providers]\nc = { type = \"openai\", name = \"c\", models = [] }\n",
       "model = \"m\"\n[model_providers.a]\nname = \"a\"\n[features]\nshell_tool = true\n"
       "[model_providers]\nc = { name = \"c\" }\n",
       {}},
      {kIgnoredKey,
       "a dotted key that was its table's last",
       "model = \"m\"\nfeatures.rmcp_client = true\n",
       "model = \"m\"\n",
       {}},
      {kIgnoredKey,
       "an unknown key off the list stays",
       "my_note = \"x\"\n",
       "my_note = \"x\"\n",
       {}},
      {kReservedProviderId,
       "the table and the selection renamed",
       "model_provider = \"openai\"  # mine\n\n[model_providers.openai]\nname = \"o\"\n"
       "base_url = \"https://x\"\n",
       "model_provider = \"openai-custom\"  # mine\n\n[model_providers.openai-custom]\nname = "
       "\"o\"\nbase_url = \"https://x\"\n",
       {}},
      {kReservedProviderId,
       "dotted and inline forms; a taken name is skipped",
       "model_provider = \"d\"\n[model_providers]\nollama.name = \"l\"\nollama.base_url = "
       "\"https://l\"\nlmstudio = { name = \"s\" }\nlmstudio-custom = { name = \"t\" }\n",
       "model_provider = \"d\"\n[model_providers]\nollama-custom.name = \"l\"\n"
       "ollama-custom.base_url = \"https://l\"\nlmstudio-custom-2 = { name = \"s\" }\n"
       "lmstudio-custom = { name = \"t\" }\n",
       {}},
      {kProfileTables,
       "each profile to its own file, sub-tables with it",
       "model = \"m\"\n\n[profiles.fast]\nmodel = \"f\"\n\n[profiles.fast.features]\n"
       "shell_tool = false\n\n[profiles]\nslow = { model_reasoning_effort = \"high\" }\n\n"
       "[tui]\nx = 1\n",
       "model = \"m\"\n\n\n\n[profiles]\n\n[tui]\nx = 1\n",
       {{"fast.config.toml", "model = 'f'\n\n[features]\nshell_tool = false\n"},
        {"slow.config.toml", "model_reasoning_effort = 'high'\n"}}},
      {kProfileTables,
       "a profile's own comments move with it",
       "model = \"m\"\n\n[profiles.work]\n# fast and cheap\nmodel = \"w\"  # mine\n\n[tui]\nx = "
       "1\n",
       "model = \"m\"\n\n\n[tui]\nx = 1\n",
       {{"work.config.toml", "# fast and cheap\nmodel = \"w\"  # mine\n"}}},
      {kLegacyProfiles,
       "the legacy line goes and its profile moves to its own file",
       "profile = \"work\"\nmodel = \"m\"\n\n[profiles.work]\n# for -p work\nmodel = \"w\"\n",
       "model = \"m\"\n\n",
       {{"work.config.toml", "# for -p work\nmodel = \"w\"\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + ": " + c.name);
    const CheckRule* rule = find_check_rule(c.id);
    ASSERT_NE(rule, nullptr);
    ASSERT_TRUE(rule->fixable());
    const auto mended = rule->fix(c.before);
    ASSERT_TRUE(mended) << mended.error().display_text();
    EXPECT_EQ(mended->config, c.after);
    EXPECT_EQ(mended->files, c.files);
    // Mending the mended text again changes nothing more.
    const auto again = rule->fix(mended->config);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->config, mended->config);
    EXPECT_TRUE(again->files.empty());
  }
}

// After its mend, the check no longer finds the fault on any variant row
// that has a fixable finding.
TEST(ConfigFixes, TheMendedVariantHasNoFindingOfThatRule) {
  namespace variants = test::config_variants;
  for (const variants::Variant& variant : variants::variants()) {
    for (const variants::Expected& expected : variant.findings) {
      const CheckRule* rule = find_check_rule(expected.id);
      if (rule == nullptr || !rule->fixable()) continue;
      SCOPED_TRACE(variant.name);
      const auto mended = rule->fix(variants::config_text(variant, "https://127.0.0.1:9/v1"));
      ASSERT_TRUE(mended) << mended.error().display_text();
      const ConfigFacts facts{
          .file_exists = [](std::string_view) { return true; },
          .file_text = [](std::string_view) -> std::optional<std::string> {
            return variants::kCatalogue;
          },
          .variable_set = [](std::string_view) { return true; },
      };
      for (const Finding& finding : check_config_text(mended->config, facts)) {
        EXPECT_NE(finding.id, expected.id) << mended->config;
      }
    }
  }
}

TEST(ConfigFixes, AProfileNameThatIsNoFileNameIsNotMoved) {
  const auto mended = fix_profile_tables("[profiles.\"../x\"]\nmodel = \"m\"\n");
  ASSERT_FALSE(mended);
  EXPECT_EQ(mended.error().code(), "config_parse_error");
}

}  // namespace
}  // namespace cxa::codexconfig
