/*
 * Checks how secrets are found in configuration text and how they are shortened for display. The
 * tests go from masking one string, through finding the values a text assigns to secret keys, to
 * masking a whole diff-like text. Broken TOML and comments are mixed in, because finding must not
 * depend on a successful parse.
 */
#include "codexconfig/secret_mask.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cxa::codexconfig {
namespace {

// The eleven characters of the last row keep the first three and the last four. With seven, three
// and four would show the whole value, so the ellipsis stands alone.
TEST(MaskedSecret, KeepsThreeAndFourCharactersAroundAnEllipsis) {
  const struct {
    std::string secret;
    std::string masked;
  } cases[] = {
      {"sk-0123456789abcdef", "sk-…cdef"},
      {"12345678", "123…5678"},  // eight characters: the shortest shown
      {"1234567", "…"},          // seven: nothing of it
      {"", "…"},
      {"密钥密钥密钥密钥abc", "密钥密…钥abc"},  // characters, not bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(masked_secret(c.secret), c.masked) << c.secret;
  }
}

TEST(BearerTokensIn, ReadsTheAssignedValuesOfAnyText) {
  const std::string text =
      "experimental_bearer_token = \"tok-a-0123456789\"\n"
      "[model_providers.x]\n"
      "\"experimental_bearer_token\"='tok-b-literal'\n"
      "p = { experimental_bearer_token = \"tok-c\\\"q\", name = \"n\" }\n"
      "experimental_bearer_token = unquoted-broken-value # not TOML\n"
      "# experimental_bearer_token mentioned in a comment\n";
  // Quotes are dropped but an escape stays as written, so the third token keeps its backslash. The
  // unquoted value ends at the space before its comment, and the key mentioned without an equals
  // sign yields nothing.
  EXPECT_EQ(bearer_tokens_in(text),
            (std::vector<std::string>{"tok-a-0123456789", "tok-b-literal", "tok-c\\\"q",
                                      "unquoted-broken-value"}));
}

TEST(MaskSecrets, MasksTheGivenSecretsEverywhereAndEveryAssignedToken) {
  const std::string secret = "sk-given-0123456789";
  const std::string quoted_secret = "pass\"word-0123456789";  // written escaped in TOML
  const std::string text = "+experimental_bearer_token = \"" + secret +
                           "\"\n"
                           " # the same key in a comment: " +
                           secret +
                           "\n"
                           "-api = \"pass\\\"word-0123456789\"\n"
                           " experimental_bearer_token = \"short\"\n";
  // quoted_secret is passed decoded, yet has to be found in its escaped spelling. "short" is not
  // in the list: it is masked because of the key it is assigned to.
  const std::string masked = mask_secrets(text, {secret, quoted_secret});
  EXPECT_EQ(masked,
            "+experimental_bearer_token = \"sk-…6789\"\n"
            " # the same key in a comment: sk-…6789\n"
            "-api = \"pas…6789\"\n"
            " experimental_bearer_token = \"…\"\n");
  // A masked value such as sk-…6789 has eight characters, and keeping three and four of them gives
  // the same string again.
  EXPECT_EQ(mask_secrets(masked, {secret, quoted_secret}), masked);
}

struct SecretsCase {
  // Used as the suffix of the generated test name, so it is limited to letters, digits and
  // underscores.
  const char* name;
  std::string text;
  std::vector<std::string> secrets;
};

class SecretsIn : public ::testing::TestWithParam<SecretsCase> {};

TEST_P(SecretsIn, FindsTheValuesOfKeysThatHoldSecrets) {
  EXPECT_EQ(secrets_in(GetParam().text), GetParam().secrets);
}

// A multi-line value gives one secret per line of text, and "Bearer hdr-0006" gives hdr-0006
// alone. env_key is passed over because its value is the name of a variable, and an unterminated
// string ends with its line, so the api_key below it is still found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretsIn,
    ::testing::Values(
        SecretsCase{"basic_and_literal_values_of_secret_names",
                    "api_key = \"key-basic-0001\"\n[x]\nPassword = 'pw-literal-0002'\n",
                    {"key-basic-0001", "pw-literal-0002"}},
        SecretsCase{"each_line_of_a_multi_line_value_trimmed",
                    "token = \"\"\"\n  first-line-0003\n  second-line-0004\n\"\"\"\n"
                    "client_secret = '''\nsecret-literal-0005'''\n",
                    {"first-line-0003", "second-line-0004", "secret-literal-0005"}},
        SecretsCase{
            "an_inline_entry_without_its_scheme",
            "http_headers = { \"X-Org\" = \"acme\", Authorization = \"Bearer hdr-0006\" }\n",
            {"hdr-0006"}},
        SecretsCase{
            "the_bearer_token_once", "experimental_bearer_token = \"tok-0007\"\n", {"tok-0007"}},
        SecretsCase{"not_names_without_secrets_numbers_comments_or_text_in_strings",
                    "env_key = \"NEWAPI_KEY\"\n"
                    "env_key_instructions = \"export NEWAPI_KEY=…\"\n"
                    "model_auto_compact_token_limit = 9000\n"
                    "# api_key = \"in-a-comment\"\n"
                    "notes = \"\"\"\ntoken = \"inside-a-string\"\n\"\"\"\n",
                    {}},
        SecretsCase{"text_that_is_not_toml_as_far_as_it_goes",
                    "model = \"unterminated\n"
                    "api_key = \"after-broken-0008\"\n"
                    "[broken\n"
                    "GITHUB_TOKEN = ghp_bare_0009\n",
                    {"after-broken-0008", "ghp_bare_0009"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskSecrets, MasksWordsThatReadAsCredentialsWhereverTheyStand) {
  const std::string text =
      " # curl -H 'Authorization: Bearer abcdefgh12345' -d x\n"
      "+args = [\"--key\", \"sk-0123456789abcdef\"]\n"
      "-sk-removed-line-0123\n"
      " note = \"bearer short\" # task-sk-notakey-0123456\n";
  // In the third line the minus is the diff mark and the sk- word starts after it. In
  // task-sk-notakey the sk- stands inside a longer word, so it stays, as does "bearer short",
  // whose second word is too short.
  const std::string masked = mask_secrets(text, {});
  EXPECT_EQ(masked,
            " # curl -H 'Authorization: Bearer abc…2345' -d x\n"
            "+args = [\"--key\", \"sk-…cdef\"]\n"
            "-sk-…0123\n"
            " note = \"bearer short\" # task-sk-notakey-0123456\n");
  EXPECT_EQ(mask_secrets(masked, {}), masked);
}

}  // namespace
}  // namespace cxa::codexconfig
