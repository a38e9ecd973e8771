#include "codexconfig/secret_mask.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cxa::codexconfig {
namespace {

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
  const std::string masked = mask_secrets(text, {secret, quoted_secret});
  EXPECT_EQ(masked,
            "+experimental_bearer_token = \"sk-…6789\"\n"
            " # the same key in a comment: sk-…6789\n"
            "-api = \"pas…6789\"\n"
            " experimental_bearer_token = \"…\"\n");
  EXPECT_EQ(mask_secrets(masked, {secret, quoted_secret}), masked);
}

}  // namespace
}  // namespace cxa::codexconfig
