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
