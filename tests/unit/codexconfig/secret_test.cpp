/*
 * Checks which secrets validate_secret accepts, which error code a refused one gets and what its
 * message tells the user.
 */
#include "codexconfig/secret.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cxa::codexconfig {
namespace {

struct SecretCase {
  std::string value;
  std::optional<std::string> code;  // none: accepted
};

// Trimming comes first and covers Unicode spaces, so a line break at either end is accepted while
// one inside is refused. Seven ASCII characters fail and eight pass, and the nine bytes of the
// three-character value pass too, so the length is measured in bytes.
TEST(ValidateSecret, LengthIsCountedAfterTrimmingAndLineBreaksInsideAreRefused) {
  const std::vector<SecretCase> cases = {
      {"", "secret_too_short"},
      {" \t\r\n\u3000", "secret_too_short"},
      {"abcdefg", "secret_too_short"},
      {"  abcdefg \n", "secret_too_short"},
      {"\u00A0abcdefg\u2003", "secret_too_short"},
      {"abcdefgh", std::nullopt},
      {"  abcdefgh  \n", std::nullopt},
      {"密钥值", std::nullopt},  // three characters, nine bytes
      {"sk-a b\tc-long", std::nullopt},
      {"sk-abcd\nefgh", "secret_invalid"},
      {"sk-abcd\refgh", "secret_invalid"},
      {"\nsk-abcdefgh\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = validate_secret(c.value, kNewApiSecretLabel);
    if (!c.code) {
      EXPECT_TRUE(result) << c.value;
      continue;
    }
    // Ends the test on an unexpected success, since the next line reads error().
    ASSERT_FALSE(result) << c.value;
    EXPECT_EQ(result.error().code(), *c.code) << c.value;
  }
}

TEST(ValidateSecret, MessagesCarryTheLabelAndNoDetail) {
  const auto short_key = validate_secret("abc", kDeepSeekSecretLabel);
  ASSERT_FALSE(short_key);
  // The label opens the message, the refused value is not echoed, and the last field, the detail,
  // stays empty.
  EXPECT_EQ(short_key.error().to_ui(),
            (UiError{"secret_too_short", "DeepSeek API Key 看起来不完整。", std::nullopt}));
  const auto broken = validate_secret("abcd\nefgh", kNewApiSecretLabel);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().to_ui(),
            (UiError{"secret_invalid", "NewAPI Token 不能包含换行。", std::nullopt}));
}

}  // namespace
}  // namespace cxa::codexconfig
