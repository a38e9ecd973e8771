/*
 * Pins down how a provider edit rewrites a Codex config.toml, as text and not only as parsed
 * values. `edited` applies an edit and hands back the new document, which the layout tests compare
 * byte for byte with a written-out result and later tests parse to read single values back.
 * `expect_preserved` takes the general view: it checks the written values, that the rest kept both
 * its values and its lines, and that a second write changes nothing. It runs over a fixed corpus
 * and over generated documents, with a NewAPI and a DeepSeek edit.
 */
#include "codexconfig/toml_provider_edit.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codexconfig/provider_config.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "toml_checks.hpp"
#include "unit/codexconfig/generated_documents.hpp"

namespace cxa::codexconfig {
namespace {

using testing::assigns_written_key;
using testing::flattened;
using testing::generated_document;
using testing::lost_lines;
using testing::removed_by_edit;

// The defaults are the values spelt out in `kRootKeys` and `kProviderKeys`; change one side alone
// and the layout cases fail. Tests that vary the model or token parse the result instead.
ProviderConfigEdit newapi_edit(std::string model = "gpt-x", std::string token = "sk-test-0001") {
  return provider_config_edit(ProviderLine{.provider_id = "newapi",
                                           .model = std::move(model),
                                           .base_url = "https://relay.example/v1",
                                           .wire_api = "responses",
                                           .token = std::move(token)});
}

ProviderConfigEdit deepseek_edit(std::string key = "sk-deepseek-0001") {
  return provider_config_edit(ProviderLine{.provider_id = "deepseek",
                                           .model = "deepseek-v4-flash",
                                           .base_url = "https://api.deepseek.com/",
                                           .wire_api = "responses",
                                           .token = std::move(key)});
}

// A failed edit is recorded with its error text and yields an empty string, so the caller still
// gets a document to check. EXPECT is needed here: ASSERT returns without a value, which does not
// compile in a function that returns a string.
std::string edited(std::string_view before, const ProviderConfigEdit& edit = newapi_edit()) {
  auto result = apply_provider_edit(before, edit);
  EXPECT_TRUE(result) << (result ? "" : result.error().display_text());
  return result ? *result : std::string();
}

// The lines a NewAPI write adds when none of its keys exist yet.
const std::string kRootKeys =
    "model = \"gpt-x\"\n"
    "model_provider = \"newapi\"\n"
    "forced_login_method = \"api\"\n"
    "model_reasoning_effort = \"high\"\n";
// Held without a header, because the cases also place these four lines under a header that is
// already there or after a line that is kept. Their order is the one in which missing keys are
// added.
const std::string kProviderKeys =
    "name = \"newapi\"\n"
    "base_url = \"https://relay.example/v1\"\n"
    "wire_api = \"responses\"\n"
    "experimental_bearer_token = \"sk-test-0001\"\n";
// The parent header `[model_providers]` is part of this form, which is used when the document has
// no provider table to follow. The string is built from `kProviderKeys` and must stay below it:
// globals in one source file are initialised in the order of their definitions.
const std::string kNewTables = "[model_providers]\n\n[model_providers.newapi]\n" + kProviderKeys;

TEST(ProviderEdit, DeepSeekIntoAnEmptyFileIsTheDocumentedLayout) {
  // The key goes in with two spaces in front and a line feed behind, and comes out bare. An empty
  // file gets no blank line at the top, only one between the blocks.
  EXPECT_EQ(edited("", deepseek_edit("  sk-deepseek-0001\n")),
            "model = \"deepseek-v4-flash\"\n"
            "model_provider = \"deepseek\"\n"
            "forced_login_method = \"api\"\n"
            "model_reasoning_effort = \"high\"\n"
            "model_catalog_json = \"~/.codex/models.json\"\n"
            "\n"
            "[model_providers]\n"
            "\n"
            "[model_providers.deepseek]\n"
            "name = \"deepseek\"\n"
            "base_url = \"https://api.deepseek.com/\"\n"
            "wire_api = \"responses\"\n"
            "experimental_bearer_token = \"sk-deepseek-0001\"\n");
}

struct EditCase {
  const char* name;
  std::string before;
  std::string after;
};

class ProviderEditLayout : public ::testing::TestWithParam<EditCase> {};

TEST_P(ProviderEditLayout, ChangesOnlyWhatItSets) {
  // The whole text is compared, so spacing, comments, line ends and key order count as much as the
  // values.
  EXPECT_EQ(edited(GetParam().before), GetParam().after);
}

// In the first case `model` and `model_reasoning_effort` get new values where they stand, and the
// comment behind `model` is kept. The two missing keys follow the last top-level key, above the
// first header, since TOML would count a key below it as part of that table. When the last line
// has no line end, new text goes above it, so `a = 1` stays the final bytes. The provider is then
// written as dotted keys, because a header above `a = 1` would pull that key into its table.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderEditLayout,
    ::testing::Values(
        EditCase{"existing_keys_keep_their_place_new_ones_follow_the_last_top_level_key",
                 "# my settings\n"
                 "approval_policy = \"never\"   # trailing comment\n"
                 "model = 'old-model' # which model\n"
                 "model_reasoning_effort = \"low\"\n"
                 "\n"
                 "# servers\n"
                 "[mcp_servers.docs]\n"
                 "command = \"npx\"\n",
                 "# my settings\n"
                 "approval_policy = \"never\"   # trailing comment\n"
                 "model = \"gpt-x\" # which model\n"
                 "model_reasoning_effort = \"high\"\n"
                 "model_provider = \"newapi\"\n"
                 "forced_login_method = \"api\"\n"
                 "\n"
                 "# servers\n"
                 "[mcp_servers.docs]\n"
                 "command = \"npx\"\n"
                 "\n" +
                     kNewTables},
        EditCase{"crlf_line_ends_are_kept_and_used_for_new_lines", "a = 1\r\n\r\n[t]\r\nb = 2\r\n",
                 "a = 1\r\n"
                 "model = \"gpt-x\"\r\n"
                 "model_provider = \"newapi\"\r\n"
                 "forced_login_method = \"api\"\r\n"
                 "model_reasoning_effort = \"high\"\r\n"
                 "\r\n[t]\r\nb = 2\r\n"
                 "\r\n[model_providers]\r\n\r\n[model_providers.newapi]\r\n"
                 "name = \"newapi\"\r\n"
                 "base_url = \"https://relay.example/v1\"\r\n"
                 "wire_api = \"responses\"\r\n"
                 "experimental_bearer_token = \"sk-test-0001\"\r\n"},
        EditCase{"a last comment without line end stays last and unchanged", "a = 1\n# the end",
                 "a = 1\n" + kRootKeys + "\n" + kNewTables + "\n# the end"},
        EditCase{"a last table without line end: the new table goes before it",
                 "# about t\n[t]\nb = 2",
                 kRootKeys + "\n" + kNewTables + "\n# about t\n[t]\nb = 2"},
        EditCase{"only top-level keys and no line end: the provider goes above in dotted form",
                 "a = 1",
                 kRootKeys + "model_providers.newapi.name = \"newapi\"\n"
                             "model_providers.newapi.base_url = \"https://relay.example/v1\"\n"
                             "model_providers.newapi.wire_api = \"responses\"\n"
                             "model_providers.newapi.experimental_bearer_token = \"sk-test-0001\"\n"
                             "a = 1"},
        EditCase{"other providers: the new table follows the last of them, trailing comments "
                 "stay with their table",
                 "model_provider = \"jan\"\n"
                 "\n"
                 "[model_providers.jan]\n"
                 "name = \"Jan\"\n"
                 "# wire_api = \"responses\"\n"
                 "\n"
                 "[profiles.jan]\n"
                 "model_provider = \"jan\"\n",
                 "model_provider = \"newapi\"\n"
                 "model = \"gpt-x\"\n"
                 "forced_login_method = \"api\"\n"
                 "model_reasoning_effort = \"high\"\n"
                 "\n"
                 "[model_providers.jan]\n"
                 "name = \"Jan\"\n"
                 "# wire_api = \"responses\"\n"
                 "\n"
                 "[model_providers.newapi]\n" +
                     kProviderKeys +
                     "\n"
                     "[profiles.jan]\n"
                     "model_provider = \"jan\"\n"},
        EditCase{"existing provider table: values replaced in place, other keys and comments kept",
                 "[model_providers.newapi]\n"
                 "name = \"old\" # keep me\n"
                 "request_max_retries = 3\n"
                 "[model_providers.newapi.env]\n"
                 "A = \"1\"\n",
                 kRootKeys + "\n"
                             "[model_providers.newapi]\n"
                             "name = \"newapi\" # keep me\n"
                             "request_max_retries = 3\n"
                             "base_url = \"https://relay.example/v1\"\n"
                             "wire_api = \"responses\"\n"
                             "experimental_bearer_token = \"sk-test-0001\"\n"
                             "[model_providers.newapi.env]\n"
                             "A = \"1\"\n"},
        EditCase{"provider written with dotted keys at the top level continues in that style",
                 "model_providers.newapi.name = \"old\"\n"
                 "model_providers.newapi.extra = 1\n"
                 "x = 1\n",
                 "model_providers.newapi.name = \"newapi\"\n"
                 "model_providers.newapi.extra = 1\n"
                 "model_providers.newapi.base_url = \"https://relay.example/v1\"\n"
                 "model_providers.newapi.wire_api = \"responses\"\n"
                 "model_providers.newapi.experimental_bearer_token = \"sk-test-0001\"\n"
                 "x = 1\n" +
                     kRootKeys},
        EditCase{"provider written with dotted keys under the parent header",
                 "[model_providers]\n"
                 "newapi.name = \"old\"\n"
                 "other.name = \"o\"\n",
                 kRootKeys + "\n"
                             "[model_providers]\n"
                             "newapi.name = \"newapi\"\n"
                             "newapi.base_url = \"https://relay.example/v1\"\n"
                             "newapi.wire_api = \"responses\"\n"
                             "newapi.experimental_bearer_token = \"sk-test-0001\"\n"
                             "other.name = \"o\"\n"},
        EditCase{"a provider table known only through its sub-table gets a header before it",
                 "a = 1\n"
                 "[model_providers.newapi.http_headers]\n"
                 "X = \"y\"\n",
                 "a = 1\n" + kRootKeys +
                     "\n"
                     "[model_providers.newapi]\n" +
                     kProviderKeys +
                     "\n"
                     "[model_providers.newapi.http_headers]\n"
                     "X = \"y\"\n"},
        EditCase{"inline model_providers is replaced by a table holding only the provider",
                 "model_providers = { newapi = { name = \"x\" }, other = { name = \"o\" } }\n"
                 "[a]\n"
                 "b = 1\n",
                 kRootKeys + "[a]\nb = 1\n\n" + kNewTables},
        EditCase{"an array of model_providers tables is replaced",
                 "[[model_providers]]\n"
                 "name = \"a\"\n"
                 "[model_providers.sub]\n"
                 "q = 1\n"
                 "[z]\n"
                 "k = 1\n",
                 kRootKeys + "\n[z]\nk = 1\n\n" + kNewTables},
        EditCase{"a provider that is a plain value is replaced by a table",
                 "[model_providers]\n"
                 "newapi = \"str\"\n"
                 "other = { name = \"o\" }\n",
                 kRootKeys +
                     "\n"
                     "[model_providers]\n"
                     "other = { name = \"o\" }\n"
                     "\n"
                     "[model_providers.newapi]\n" +
                     kProviderKeys},
        EditCase{"a top-level key that was a table becomes the string",
                 "z = 3\n"
                 "model.x = 1\n"
                 "[model.sub]\n"
                 "y = 2\n"
                 "[other]\n"
                 "w = 4\n",
                 "z = 3\n" + kRootKeys + "[other]\nw = 4\n\n" + kNewTables},
        EditCase{"multi-line strings and arrays that look like headers or keys are not touched",
                 "notes = \"\"\"\n"
                 "[model_providers.newapi]\n"
                 "model = \"not a key\"\n"
                 "\"\"\"\n"
                 "paths = [\n"
                 "  \"a\", # [fake]\n"
                 "  '''b\n"
                 "model = 1''',\n"
                 "]\n"
                 "when = 1979-05-27 07:32:00Z\n",
                 "notes = \"\"\"\n"
                 "[model_providers.newapi]\n"
                 "model = \"not a key\"\n"
                 "\"\"\"\n"
                 "paths = [\n"
                 "  \"a\", # [fake]\n"
                 "  '''b\n"
                 "model = 1''',\n"
                 "]\n"
                 "when = 1979-05-27 07:32:00Z\n" +
                     kRootKeys + "\n" + kNewTables},
        EditCase{"quoted keys and odd header spacing are recognised",
                 "\"model\" = 'old'\n"
                 "[ model_providers . \"newapi\" ]   # relay\n"
                 "'name' = \"\"\"old\"\"\"\n",
                 "\"model\" = \"gpt-x\"\n"
                 "model_provider = \"newapi\"\n"
                 "forced_login_method = \"api\"\n"
                 "model_reasoning_effort = \"high\"\n"
                 "[ model_providers . \"newapi\" ]   # relay\n"
                 "'name' = \"newapi\"\n"
                 "base_url = \"https://relay.example/v1\"\n"
                 "wire_api = \"responses\"\n"
                 "experimental_bearer_token = \"sk-test-0001\"\n"},
        EditCase{"a byte-order mark stays in front", "\xEF\xBB\xBF[t]\nb = 1\n",
                 "\xEF\xBB\xBF" + kRootKeys + "\n[t]\nb = 1\n\n" + kNewTables},
        EditCase{"an old preferred_auth_method is left as it is",
                 "preferred_auth_method = \"apikey\"\n",
                 "preferred_auth_method = \"apikey\"\n" + kRootKeys + "\n" + kNewTables},
        EditCase{"env_key and its instructions give way to the bearer token, in this table only",
                 "[model_providers.newapi]\n"
                 "name = \"old\"\n"
                 "env_key = \"NEWAPI_KEY\"\n"
                 "env_key_instructions = \"export NEWAPI_KEY first\"\n"
                 "experimental_bearer_token = \"sk-old-0001\"\n"
                 "request_max_retries = 3\n"
                 "[model_providers.relay]\n"
                 "env_key = \"RELAY_KEY\"\n",
                 kRootKeys + "\n"
                             "[model_providers.newapi]\n"
                             "name = \"newapi\"\n"
                             "experimental_bearer_token = \"sk-test-0001\"\n"
                             "request_max_retries = 3\n"
                             "base_url = \"https://relay.example/v1\"\n"
                             "wire_api = \"responses\"\n"
                             "[model_providers.relay]\n"
                             "env_key = \"RELAY_KEY\"\n"},
        EditCase{"an auth command sub-table goes with its keys",
                 "[model_providers.newapi]\n"
                 "name = \"newapi\"\n"
                 "[model_providers.newapi.auth]\n"
                 "command = \"print-token\"\n"
                 "args = [\"--relay\"]\n"
                 "[profiles.fast]\n"
                 "model = \"m\"\n",
                 kRootKeys +
                     "\n"
                     "[model_providers.newapi]\n" +
                     kProviderKeys +
                     "[profiles.fast]\n"
                     "model = \"m\"\n"},
        EditCase{"dotted env_key and inline auth: the provider is left without keys and is "
                 "written as a new table",
                 "model_providers.newapi.env_key = \"NEWAPI_KEY\"\n"
                 "model_providers.newapi.auth = { command = \"print-token\" }\n"
                 "x = 1\n",
                 "x = 1\n" + kRootKeys + "\n" + kNewTables},
        EditCase{"an Authorization entry leaves an inline http_headers, the other headers stay",
                 "[model_providers.newapi]\n"
                 "http_headers = { Authorization = \"Bearer sk-old-0001\", \"X-Org\" = \"acme\" }\n"
                 "[model_providers.other]\n"
                 "http_headers = { \"X-Org\" = \"o\", AUTHORIZATION = \"Bearer o\" }\n",
                 kRootKeys +
                     "\n"
                     "[model_providers.newapi]\n"
                     "http_headers = { \"X-Org\" = \"acme\" }\n" +
                     kProviderKeys +
                     "[model_providers.other]\n"
                     "http_headers = { \"X-Org\" = \"o\", AUTHORIZATION = \"Bearer o\" }\n"},
        EditCase{"an Authorization entry in the middle or at the end of an inline table",
                 "model_providers.newapi.http_headers = { A = \"1\", authorization = \"x\", B = "
                 "\"2\", AUTHORIZATION = \"y\" }\n",
                 "model_providers.newapi.http_headers = { A = \"1\", B = \"2\" }\n" + kRootKeys +
                     "model_providers.newapi.name = \"newapi\"\n"
                     "model_providers.newapi.base_url = \"https://relay.example/v1\"\n"
                     "model_providers.newapi.wire_api = \"responses\"\n"
                     "model_providers.newapi.experimental_bearer_token = \"sk-test-0001\"\n"},
        EditCase{"an inline http_headers holding only Authorization goes",
                 "[model_providers.newapi]\n"
                 "name = \"newapi\"\n"
                 "http_headers = { AUTHORIZATION = \"Bearer sk-old-0001\" }\n",
                 kRootKeys + "\n[model_providers.newapi]\n" + kProviderKeys},
        EditCase{"an Authorization line leaves a header sub-table, the other headers stay",
                 "[model_providers.newapi]\n"
                 "name = \"newapi\"\n"
                 "[model_providers.newapi.http_headers]\n"
                 "Authorization = \"Bearer sk-old-0001\"\n"
                 "X-Org = \"acme\"\n",
                 kRootKeys +
                     "\n"
                     "[model_providers.newapi]\n" +
                     kProviderKeys +
                     "[model_providers.newapi.http_headers]\n"
                     "X-Org = \"acme\"\n"},
        EditCase{"a header sub-table holding only Authorization goes with its header",
                 "[model_providers.newapi.http_headers]\n"
                 "authorization = \"Bearer sk-old-0001\"\n"
                 "[other]\n"
                 "k = 1\n",
                 kRootKeys + "\n[other]\nk = 1\n\n" + kNewTables},
        EditCase{"text that is not TOML is replaced by the written keys alone",
                 "model = \"unterminated\nthis [is not = toml\n", kRootKeys + "\n" + kNewTables}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so other
      // characters become underscores. The part `line end: the new` gives `line_end__the_new`,
      // with two where the colon and space were. Names must stay unique after this, so two that
      // differ only in punctuation would clash.
      std::string name = info.param.name;
      for (char& c : name) {
        // The cast is needed because `isalnum` is undefined for negative values, which a plain
        // char outside ASCII can have.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(ProviderEdit, NewApiOverDeepSeekKeepsTheCatalogueKeyAndTheDeepSeekTable) {
  // The second write starts from the output of the first, so it meets a document that already has
  // a `[model_providers]` table and another active provider.
  const std::string deepseek = edited("", deepseek_edit());
  const auto doc = tomledit::parse_toml(edited(deepseek, newapi_edit()));
  ASSERT_TRUE(doc);
  // The NewAPI edit neither sets nor removes this key, so the DeepSeek value stays although
  // `model_provider` has changed.
  EXPECT_EQ((*doc)["model_catalog_json"].value<std::string>(), "~/.codex/models.json");
  EXPECT_EQ((*doc)["model_provider"].value<std::string>(), "newapi");
  EXPECT_EQ((*doc)["model_providers"]["deepseek"]["experimental_bearer_token"].value<std::string>(),
            "sk-deepseek-0001");
  EXPECT_EQ((*doc)["model_providers"]["newapi"]["base_url"].value<std::string>(),
            "https://relay.example/v1");
}

// A relay write that drops the DeepSeek catalogue setting removes that line
// alone: its comment line, the DeepSeek table and models.json's file stay.
TEST(ProviderEdit, NewApiThatDropsTheCatalogueRemovesOnlyThatKey) {
  const std::string deepseek = "# mine\n" + edited("", deepseek_edit());
  ProviderConfigEdit edit = newapi_edit();
  edit.top_level_removed = {"model_catalog_json"};
  const std::string relay = edited(deepseek, edit);
  const auto doc = tomledit::parse_toml(relay);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->contains("model_catalog_json")) << relay;
  EXPECT_EQ((*doc)["model_providers"]["deepseek"]["experimental_bearer_token"].value<std::string>(),
            "sk-deepseek-0001");
  EXPECT_TRUE(relay.starts_with("# mine\n")) << relay;
  // Searching the whole text, and not only asking the parser for the key, also rules out a remnant
  // of the value left elsewhere.
  EXPECT_EQ(relay.find("models.json"), std::string::npos) << relay;
  // Nothing to drop: the edit is the plain relay write.
  EXPECT_EQ(edited("model = \"x\"\n", edit), edited("model = \"x\"\n", newapi_edit()));
}

TEST(ProviderEdit, ValuesWithQuotesBackslashesControlsAndNonAsciiRoundTrip) {
  const std::vector<std::string> values = {
      "plain",
      "with \"double\" and 'single' quotes",
      R"(back\slash\\ and \" escaped-looking \u0041)",
      "tab\there bell\x07 esc\x1B del\x7F unit\x1F",
      "模型-名称 é ü 🚀",
      "ends with backslash \\",
      "\"\"\" triple quotes '''",
  };
  for (const std::string& value : values) {
    // Each value is written twice, as the model over an existing key and as the token into a new
    // table, so both replacing and adding have to quote it correctly.
    ProviderConfigEdit edit = newapi_edit(value, "sk-" + value);
    const auto doc = tomledit::parse_toml(edited("model = \"x\"\n", edit));
    ASSERT_TRUE(doc) << value;
    EXPECT_EQ((*doc)["model"].value<std::string>(), value);
    EXPECT_EQ((*doc)["model_providers"]["newapi"]["experimental_bearer_token"].value<std::string>(),
              "sk-" + value);
  }
}

TEST(ProviderEdit, TheTokenIsWrittenWithoutSurroundingWhiteSpace) {
  // The white space is mixed: space, tab and space in front, CR LF behind. If kept, it would
  // become part of the token's string value.
  const auto doc =
      tomledit::parse_toml(edited("", newapi_edit("m", " \t sk-pasted-token-1234\r\n")));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["model_providers"]["newapi"]["experimental_bearer_token"].value<std::string>(),
            "sk-pasted-token-1234");
}

TEST(ProviderEdit, ModelIsWrittenAsReceivedWithItsSpaces) {
  // The model gets the opposite treatment from the token: its outer spaces belong to the value, so
  // a trim applied to both would fail here.
  const auto doc = tomledit::parse_toml(edited("", newapi_edit(" spaced model ")));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["model"].value<std::string>(), " spaced model ");
}

// ---- preservation over a corpus: hand-written files plus generated ones ----

const std::vector<std::string>& handwritten_corpus() {
  // Each entry has to be valid TOML, or `expect_preserved` stops at its first assertion. Among
  // them are strings that contain header-like lines, a parent table defined after its child,
  // special numbers and dates, and empty provider tables. A static local is built once and lives
  // until the program ends, so the returned reference stays valid.
  static const std::vector<std::string> corpus = {
      "",
      "# only a comment\n",
      "# Codex configuration\n"
      "model = \"gpt-5\"\n"
      "model_provider = \"openai\"\n"
      "approval_policy = \"on-request\"\n"
      "sandbox_mode = \"workspace-write\"\n"
      "notify = [\"bash\", \"-lc\", \"afplay /System/Library/Sounds/Glass.aiff\"]\n"
      "\n"
      "[features]\n"
      "web_search_request = true\n"
      "\n"
      "[mcp_servers.github]\n"
      "command = \"npx\"\n"
      "args = [\n"
      "  \"-y\",\n"
      "  \"@modelcontextprotocol/server-github\",  # pinned later\n"
      "]\n"
      "env = { GITHUB_TOKEN = \"ghp_example\" }\n"
      "\n"
      "[mcp_servers.playwright]\n"
      "command = 'npx'\n"
      "args = ['@playwright/mcp@latest']\n"
      "\n"
      "[projects.\"/Users/me/work/app\"]\n"
      "trust_level = \"trusted\"\n"
      "\n"
      "[projects.'/Users/me/其他']\n"
      "trust_level = \"untrusted\"\n"
      "\n"
      "[[hooks.session_start]]\n"
      "command = [\"echo\", \"hi\"]\n"
      "\n"
      "[[hooks.session_start]]\n"
      "command = [\"date\"]\n"
      "\n"
      "[plugins.\"my.plugin\"]\n"
      "enabled = false\n"
      "\n"
      "[model_providers.azure]\n"
      "name = \"Azure\"\n"
      "base_url = \"https://x.openai.azure.com/openai\"\n"
      "query_params = { api-version = \"2025-04-01-preview\" }\n"
      "\n"
      "[profiles.fast]\n"
      "model = \"gpt-5-mini\"\n"
      "model_reasoning_effort = \"low\"\n",
      "title = \"\"\"\nmulti\nline\n\"\"\"\nraw = '''\n[x]\n'''\n[a.b.c]\nd = 1\n[a]\ne = 2\n",
      "dates = [1979-05-27, 07:32:00, 1979-05-27T07:32:00.999999-07:00]\n"
      "floats = [inf, -inf, nan, 6.626e-34, 1_000.5]\n"
      "ints = [0x1F, 0o17, 0b101, +99, -17]\n",
      "[model_providers]\n# no providers yet\n\n[other]\nx = 1\n",
      "[model_providers.newapi]\n",
      "model_reasoning_effort = \"medium\" # keep this comment\n[t]\n",
  };
  return corpus;
}

// Checks one document against one edit. The function returns void because the ASSERT macros need
// that, and a failed ASSERT leaves only this function, not the calling test. Each call starts from
// `before`, so edits do not build on one another.
void expect_preserved(const std::string& before, const ProviderConfigEdit& edit) {
  // Both traces last to the end of the function, so a later failure prints the document before the
  // edit and, once there is one, the result too.
  SCOPED_TRACE("before:\n" + before);
  const auto old_doc = tomledit::parse_toml(before);
  ASSERT_TRUE(old_doc) << "fixture must be TOML";
  const auto after = apply_provider_edit(before, edit);
  ASSERT_TRUE(after) << after.error().display_text();
  SCOPED_TRACE("after:\n" + *after);
  const auto new_doc = tomledit::parse_toml(*after);
  ASSERT_TRUE(new_doc);

  // Looking up a missing key in a toml++ table gives an empty view, whose `value` is nullopt. A
  // key that was not written therefore fails the comparison and does not crash the test.
  for (const auto& [key, value] : edit.top_level) {
    EXPECT_EQ((*new_doc)[key].value<std::string>(), value) << key;
  }
  for (const auto& [key, value] : edit.provider) {
    EXPECT_EQ((*new_doc)["model_providers"][edit.provider_id][key].value<std::string>(), value)
        << key;
  }

  // Every other value is unchanged and nothing else appeared.
  auto old_values = flattened(*old_doc);
  // Flattening makes the place and style of a key irrelevant: a dotted key and a key under a
  // header give the same path.
  auto new_values = flattened(*new_doc);
  // Applied to both sides, as a written key may be missing from the old document or have another
  // value there. Keys are erased by their exact path, so a document where `model` is a table would
  // leave `model.x` on the old side alone and fail; such documents belong in the layout cases.
  const auto drop_written = [&](std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : edit.top_level) values.erase(key);
    const std::string provider = "model_providers." + edit.provider_id;
    for (const auto& [key, value] : edit.provider) values.erase(provider + "." + key);
    // What the edit removes must leave the old side too, or its absence from the new one would
    // look like a loss. This covers the provider's table only, not keys named in
    // `top_level_removed`.
    std::erase_if(values, [&](const auto& entry) { return removed_by_edit(entry.first, edit); });
    // The tables the write fills may have been empty before.
    for (const std::string& table : {provider, std::string("model_providers")}) {
      // A lone `[model_providers.newapi]` flattens to that path with the value `{}`. After the
      // write the table has keys, which were erased above, so without this step the old side would
      // hold one entry too many. `contains` comes first because `[]` on a map adds a missing key.
      if (values.contains(table) && values[table] == "{}") values.erase(table);
    }
  };
  drop_written(old_values);
  drop_written(new_values);
  // Values are compared as printed text. That lets the `nan` in the corpus match itself, which it
  // would not do as a floating-point number.
  EXPECT_EQ(old_values, new_values);

  // Byte for byte: the only old lines not kept are the ones that set a
  // written key.
  for (const std::string& line : lost_lines(before, *after)) {
    // The corpus line `model_reasoning_effort = "medium" # keep this comment` counts as lost,
    // because its value becomes `high`, and is allowed. `assigns_written_key` looks at the last
    // key part alone, so a `model` line lost from `[profiles.fast]` would pass here; the
    // comparison of values above is what catches that.
    EXPECT_TRUE(assigns_written_key(line, edit)) << "lost line: " << line;
  }

  // A second identical write changes nothing.
  const auto again = apply_provider_edit(*after, edit);
  // The repeat takes the replacing path throughout: each written key exists by now, so nothing may
  // be added, moved or formatted anew.
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *after);
}

TEST(ProviderEditPreservation, HandwrittenCorpusKeepsEveryOtherByte) {
  for (const std::string& doc : handwritten_corpus()) {
    expect_preserved(doc, newapi_edit());
    expect_preserved(doc, deepseek_edit());
  }
}

TEST(ProviderEditPreservation, GeneratedDocumentsKeepEveryOtherByte) {
  // The standard defines the output of `mt19937`, so a fixed seed gives the same numbers on each
  // run and a failing document can be produced again.
  std::mt19937 random(20260803);
  for (int i = 0; i < 400; ++i) {
    const std::string doc = generated_document(random);
    // Even rounds get the NewAPI edit and odd ones the DeepSeek edit, 200 each when the loop runs
    // to its end.
    expect_preserved(doc, i % 2 == 0 ? newapi_edit() : deepseek_edit());
    // `HasFailure` also counts the non-fatal checks inside `expect_preserved`, so the loop stops
    // at the first bad document and the log holds the text of that one alone.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace cxa::codexconfig
