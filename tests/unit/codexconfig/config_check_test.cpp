#include "codexconfig/config_check.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "unit/codexconfig/conformance_corpus.hpp"

namespace cxa::codexconfig {
namespace {

// A finding as the tables below state it.
struct Expected {
  std::string_view id;
  std::optional<int> line;

  bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Expected& e) {
  return out << e.id << "@" << (e.line ? std::to_string(*e.line) : "null");
}

struct Machine {
  std::set<std::string, std::less<>> files;      // catalogue paths as written
  std::set<std::string, std::less<>> variables;  // variables with a value
};

ConfigFacts facts_of(const Machine& machine) {
  return ConfigFacts{
      .file_exists = [&](std::string_view path) { return machine.files.contains(path); },
      .variable_set = [&](std::string_view name) { return machine.variables.contains(name); },
  };
}

std::vector<Expected> found(std::string_view text, const Machine& machine = {}) {
  std::vector<Expected> out;
  for (const Finding& finding : check_config_text(text, facts_of(machine))) {
    out.push_back({find_check_rule(finding.id)->id, finding.line});
  }
  return out;
}

struct RuleCase {
  const char* name;
  std::string text;
  Machine machine;
  std::vector<Expected> expected;
};

TEST(ConfigCheck, EachRuleFindsItsFaultOnTheRightLine) {
  const std::string written_by_deepseek =
      "model = \"deepseek-v4-flash\"\n"
      "model_provider = \"deepseek\"\n"
      "model_catalog_json = \"~/.codex/models.json\"\n"
      "\n"
      "[model_providers.deepseek]\n"
      "name = \"deepseek\"\n"
      "base_url = \"https://api.deepseek.com\"\n"
      "wire_api = \"responses\"\n"
      "experimental_bearer_token = \"sk-0123456789abcdef\"\n";
  const std::vector<RuleCase> cases = {
      {"a clean file",
       written_by_deepseek,
       {.files = {"~/.codex/models.json"}, .variables = {}},
       {}},
      {"an empty file", "", {}, {}},
      {"wire_api chat in a provider table",
       "[model_providers.a]\nname = \"a\"\nwire_api = \"chat\"\n",
       {},
       {{kWireApiChat, 3}}},
      {"wire_api chat in dotted keys and inline tables, each found",
       "[model_providers]\nb.wire_api = 'chat'\nc = { name = \"c\", wire_api = \"chat\" }\n"
       "b.name = \"b\"\n",
       {},
       {{kWireApiChat, 2}, {kWireApiChat, 3}}},
      {"wire_api chat outside model_providers is not a provider's",
       "[other.a]\nwire_api = \"chat\"\n[model_providers.a]\nwire_api = \"responses\"\nname = "
       "\"a\"\n",
       {},
       {}},
      {"a top-level profile and each profile table",
       "profile = \"fast\"\n\n[profiles.fast]\nmodel = \"m\"\n\n[profiles.slow]\nmodel = \"n\"\n",
       {},
       {{kLegacyProfiles, 1}, {kProfileTables, 3}, {kProfileTables, 6}}},
      {"an empty profiles table loads", "[profiles]\n", {}, {}},
      {"a provider defined nowhere",
       "model = \"m\"\nmodel_provider = \"ghost\"\n",
       {},
       {{kMissingProvider, 2}}},
      {"built-in providers need no table", "model_provider = \"ollama\"\n", {}, {}},
      {"a provider with its table",
       "model_provider = \"mine\"\n[model_providers.mine]\nname = \"mine\"\nbase_url = "
       "\"https://x\"\n",
       {},
       {}},
      {"a table named like a built-in provider",
       "model_provider = \"openai\"\n\n[model_providers.openai]\nbase_url = \"https://x\"\n",
       {},
       {{kReservedProviderId, 3}}},
      {"a catalogue that is not there",
       "x = 1\nmodel_catalog_json = \"~/.codex/models.json\"\n",
       {},
       {{kMissingCatalog, 2}}},
      {"the active provider's variable unset",
       "model_provider = \"jan\"\n[model_providers.jan]\nname = \"jan\"\nbase_url = \"https://x\"\n"
       "env_key = \"JAN_API_KEY\"\n",
       {},
       {{kEnvKeyUnset, 5}}},
      {"the active provider's variable set",
       "model_provider = \"jan\"\n[model_providers.jan]\nname = \"jan\"\nbase_url = \"https://x\"\n"
       "env_key = \"JAN_API_KEY\"\n",
       {.files = {}, .variables = {"JAN_API_KEY"}},
       {}},
      {"another provider's variable is not looked at",
       "model_provider = \"a\"\n[model_providers.a]\nname = \"a\"\nbase_url = \"https://x\"\n"
       "[model_providers.b]\nname = \"b\"\nenv_key = \"B_KEY\"\n",
       {},
       {}},
      {"the active provider without base_url; another one's is not looked at",
       "model_provider = \"a\"\n[model_providers.a]\nname = \"a\"\n"
       "[model_providers.b]\nname = \"b\"\n",
       {},
       {{kMissingBaseUrl, 2}}},
      {"the active provider with two credentials",
       "model_provider = \"p\"\n\n[model_providers.p]\nname = \"p\"\nbase_url = \"https://x\"\n"
       "env_key = \"P_KEY\"\n"
       "experimental_bearer_token = \"sk-abcdefgh12345678\"\n",
       {.files = {}, .variables = {"P_KEY"}},
       {{kTwoCredentials, 3}}},
      {"text that is not TOML gives that finding alone",
       "model_provider = \"ghost\"\nprofile = \"x\"\nbroken = \n",
       {},
       {{kNotParseable, 3}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.text, c.machine), c.expected) << c.text;
  }
}

TEST(ConfigCheck, SeverityAndFixableComeFromTheRuleTable) {
  const std::string text =
      "profile = \"x\"\nmodel_provider = \"openai\"\n[model_providers.openai]\nwire_api = "
      "\"chat\"\n";
  for (const Finding& finding : check_config_text(text, ConfigFacts{})) {
    const CheckRule* rule = find_check_rule(finding.id);
    ASSERT_NE(rule, nullptr) << finding.id;
    EXPECT_EQ(finding.severity, rule->severity) << finding.id;
    EXPECT_EQ(finding.fixable, rule->fixable()) << finding.id;
    EXPECT_FALSE(finding.message.empty());
  }
  EXPECT_EQ(find_check_rule("no-such-rule"), nullptr);
  EXPECT_TRUE(find_check_rule(kWireApiChat)->fixable());
  EXPECT_TRUE(find_check_rule(kLegacyProfiles)->fixable());
  EXPECT_FALSE(find_check_rule(kMissingBaseUrl)->fixable());
}

TEST(ConfigCheck, ValuesOfTheWrongTypeAreFoundHoweverTheTablesAreWritten) {
  const std::vector<RuleCase> cases = {
      {"dotted keys and an inline provider",
       "model_providers.a.name = \"a\"\nmodel_providers.a.base_url = 5\n"
       "model_providers.b = { name = true }\n",
       {},
       {{kWrongType, 2}, {kWrongType, 3}}},
      {"a provider that is not a table, and a list of providers",
       "[model_providers]\nx = 5\n",
       {},
       {{kWrongType, 2}}},
      {"approval_policy may be a table", "approval_policy = { granular = {} }\n", {}, {}},
      {"an enumerated key with a number is the type's fault alone",
       "sandbox_mode = 1\n",
       {},
       {{kWrongType, 1}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.text, c.machine), c.expected) << c.text;
  }
}

TEST(ConfigCheck, IgnoredKeysAreListedTopDownAfterEveryWarning) {
  const std::string text =
      "model_provider = \"ghost\"\n"
      "[features]\nplan_tool = true\n"
      "[model_providers.x]\nname = \"x\"\nbase_url = \"https://x\"\nmodels = []\n"
      "[profiles.p]\n";
  std::vector<Expected> expected = {
      {kMissingProvider, 1}, {kProfileTables, 8}, {kIgnoredKey, 3}, {kIgnoredKey, 7}};
  EXPECT_EQ(found(text), expected);
  const auto severities = check_config_text(text, ConfigFacts{});
  EXPECT_EQ(severities.back().severity, Severity::info);
}

TEST(ConfigCheck, AParseErrorNeverShowsATokenOfTheFile) {
  // The parser quotes a redefined key; here the keys are the tokens.
  const std::vector<std::string> secrets = {"sk-abcdefghijklmnopqrstuvwxyz0123",
                                            "plainbearervalue0123456789"};
  const std::string text = "experimental_bearer_token = \"" + secrets[1] + "\"\n" + secrets[0] +
                           " = 1\n" + secrets[0] + " = 2\n" + secrets[1] + " = 1\n" + secrets[1] +
                           " = 2\n";
  const auto findings = check_config_text(text, ConfigFacts{});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].id, kNotParseable);
  EXPECT_EQ(findings[0].line, 3);
  for (const std::string& secret : secrets) {
    EXPECT_EQ(findings[0].message.find(secret.substr(4, 12)), std::string::npos)
        << findings[0].message;
  }
}

TEST(ConfigCheck, FindingsAnswerTheirKeysInOrder) {
  const Finding finding{
      .id = "x", .severity = Severity::warning, .message = "m", .line = {}, .fixable = false};
  EXPECT_EQ(Json(finding).dump(),
            R"({"id":"x","severity":"warning","message":"m","line":null,"fixable":false})");
  EXPECT_EQ(Json(ConfigCheck{}).dump(), R"({"findings":[],"verification":null})");
  const ConfigCheck judged{.findings = {},
                           .verification = CodexVerification{.codex_path = "/usr/local/bin/codex",
                                                             .codex_version = std::nullopt,
                                                             .accepted = std::nullopt,
                                                             .message = "m"}};
  EXPECT_EQ(
      Json(judged).dump(),
      R"({"findings":[],"verification":{"codexPath":"/usr/local/bin/codex","codexVersion":null,"accepted":null,"message":"m","status":"unknown","warnings":[]}})");
  EXPECT_EQ(Json(Severity::info), "info");
  EXPECT_EQ(Json(Severity::error), "error");
}

// Real-world configuration files: every error they get is one they hold.
TEST(ConfigCheck, RealWorldConfigsGetOnlyTheErrorsTheyHold) {
  const auto files = testing::corpus_files("codex-configs");
  if (files.empty()) GTEST_SKIP() << "the shared conformance corpora are not beside the project";
  // 01 defines a key twice; 04 still names a profile (the pinned Codex refuses
  // both); 04 and 05b read their keys from variables set nowhere here.
  const std::map<std::string, std::vector<Expected>> errors = {
      {"01-openai-sample-derived-Artawower.toml", {{kNotParseable, 232}}},
      {"04-jan-issue-legacy-profile-multiprovider.toml",
       {{kLegacyProfiles, 1}, {kEnvKeyUnset, 10}}},
      {"05b-sub2api-issue-working.toml", {{kEnvKeyUnset, 9}}},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    std::vector<Expected> found_errors;
    for (const Finding& finding : check_config_text(text, ConfigFacts{})) {
      if (finding.severity == Severity::error) {
        found_errors.push_back({find_check_rule(finding.id)->id, finding.line});
      }
    }
    const auto expected = errors.find(name);
    EXPECT_EQ(found_errors, expected == errors.end() ? std::vector<Expected>{} : expected->second);
  }
}

}  // namespace
}  // namespace cxa::codexconfig
