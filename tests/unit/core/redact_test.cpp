#include "core/redact.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RedactCase {
  const char* name;
  std::string input;
  std::string expected;
};

class RedactTest : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactTest, MasksTokenLikeWords) {
  EXPECT_EQ(cxa::redact(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactTest,
    testing::Values(
        RedactCase{"prefix_18_bytes_kept", "key sk-0123456789abcde end",
                   "key sk-0123456789abcde end"},
        RedactCase{"prefix_19_bytes_masked", "sk-0123456789abcdef", "[已脱敏]"},
        RedactCase{"bearer_kept_key_masked", "Authorization: Bearer sk-abcdefghijklmnopqrstu",
                   "Authorization: Bearer [已脱敏]"},
        RedactCase{"bearer_inside_long_word", "header=Bearer:abcdefghijk", "[已脱敏]"},
        RedactCase{"api_keys_url_masked", "GET https://platform.deepseek.com/api_keys failed",
                   "GET [已脱敏] failed"},
        RedactCase{"json_token_fragment", "{\"token\":\"abcdefghijkl\"}", "[已脱敏]"},
        RedactCase{"capital_token_kept", "https://example.org/Tokens/abc",
                   "https://example.org/Tokens/abc"},
        RedactCase{"short_word_with_key_kept", "monkey business", "monkey business"},
        RedactCase{"multi_line_to_one_line", "line one\n\n  line\ttwo\r\n", "line one line two"},
        RedactCase{"only_whitespace", " \n\t ", ""},
        RedactCase{"unicode_spaces_split", "a\u3000b\u00a0c\u2028d", "a b c d"},
        RedactCase{"empty", "", ""},
        // A server naming the parameter it refused: the name is what helps.
        RedactCase{"quoted_parameter_name_kept", "Unsupported parameter: 'max_output_tokens'",
                   "Unsupported parameter: 'max_output_tokens'"},
        RedactCase{"json_field_name_kept", "\"max_completion_tokens\": unknown",
                   "\"max_completion_tokens\": unknown"},
        RedactCase{"snake_case_with_digits_masked", "'token_abc123_def456_ghi'", "[已脱敏]"},
        RedactCase{"snake_case_mixed_case_masked", "'token_Abcdefghij_klmnop'", "[已脱敏]"},
        RedactCase{"name_with_value_masked", "max_output_tokens=abcdefghijklm", "[已脱敏]"},
        // A key wrapped as parsers and formats quote it is still a key.
        RedactCase{"apostrophes", "duplicate key 'sk-abcdefghijklmnopqrstuvwxyz0123' here",
                   "duplicate key [已脱敏] here"},
        RedactCase{"double_quotes_and_comma", "\"sk-abcdefghijklmnopqrstuvwxyz0123\",", "[已脱敏]"},
        RedactCase{"parentheses", "(sk-abcdefghijklmnopqrstuvwxyz0123)", "[已脱敏]"},
        RedactCase{"brackets", "[sk-abcdefghijklmnopqrstuvwxyz0123]", "[已脱敏]"},
        RedactCase{"braces", "{sk-abcdefghijklmnopqrstuvwxyz0123}", "[已脱敏]"},
        RedactCase{"angle_brackets", "<sk-abcdefghijklmnopqrstuvwxyz0123>", "[已脱敏]"},
        RedactCase{"backticks", "`sk-abcdefghijklmnopqrstuvwxyz0123`", "[已脱敏]"},
        RedactCase{"after_equals", "api=sk-abcdefghijklmnopqrstuvwxyz0123", "[已脱敏]"},
        RedactCase{"wrapped_18_byte_run_kept", "'sk-0123456789abcde'", "'sk-0123456789abcde'"},
        RedactCase{"prefix_inside_a_word_kept", "disk-usage-of-the-volume-was-high",
                   "disk-usage-of-the-volume-was-high"}),
    [](const testing::TestParamInfo<RedactCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Where a key hides inside a longer word, and where a long word that names
// a token is only a route.
class RedactInsideWordsTest : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactInsideWordsTest, MasksKeysWhereverTheyStartAndKeepsRoutes) {
  EXPECT_EQ(cxa::redact(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactInsideWordsTest,
    testing::Values(
        // A parser's buffer may print a key glued to what came before it.
        RedactCase{"glued_to_its_own_prefix",
                   "existing string '\"sksk-abcdefghijklmnopqrstuvwxyz0123\"",
                   "existing string [已脱敏]"},
        RedactCase{"glued_to_letters", "xsk-0123456789abcdef01", "[已脱敏]"},
        RedactCase{"glued_to_digits", "7sk-A1b2C3d4E5f6G7h8J9", "[已脱敏]"},
        RedactCase{"glued_prefix_with_hyphenated_words_kept", "whisk-and-stir-the-batter-slowly",
                   "whisk-and-stir-the-batter-slowly"},
        RedactCase{"glued_prefix_with_short_body_kept", "risk-0123456789abcde",
                   "risk-0123456789abcde"},
        // Web addresses: a route that names a token is not one.
        RedactCase{"balance_route_kept", "GET https://relay.example.com/api/usage/token: timed out",
                   "GET https://relay.example.com/api/usage/token: timed out"},
        RedactCase{"quoted_route_kept", "(https://relay.example.com/api/usage/token)",
                   "(https://relay.example.com/api/usage/token)"},
        RedactCase{"plain_http_route_kept", "http://127.0.0.1:8080/token/refresh",
                   "http://127.0.0.1:8080/token/refresh"},
        RedactCase{"key_route_kept", "https://relay.example.com/v1/key/status",
                   "https://relay.example.com/v1/key/status"},
        RedactCase{"token_inside_a_segment_masked", "https://relay.example.com/v1/secret_token_x",
                   "[已脱敏]"},
        RedactCase{"api_keys_segment_masked", "https://relay.example.com/api_keys.", "[已脱敏]"},
        RedactCase{"key_in_the_path_masked",
                   "https://relay.example.com/v1/sk-abcdefghijklmnopqrstuvwxyz0123", "[已脱敏]"},
        RedactCase{"token_in_the_query_masked", "https://relay.example.com/api/usage?token=abc",
                   "[已脱敏]"},
        RedactCase{"token_in_the_fragment_masked", "https://relay.example.com/cb#token=abcdef",
                   "[已脱敏]"},
        RedactCase{"token_as_the_user_masked", "https://token:abc@relay.example.com/x", "[已脱敏]"},
        RedactCase{"bearer_before_the_address_masked", "Bearer:https://relay.example.com/token",
                   "[已脱敏]"},
        RedactCase{"address_glued_to_letters_is_no_address", "xhttps://relay.example.com/api/token",
                   "[已脱敏]"}),
    [](const testing::TestParamInfo<RedactCase>& info) { return std::string(info.param.name); });

}  // namespace
