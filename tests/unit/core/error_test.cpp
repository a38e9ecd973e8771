/*
 * Checks how AppError turns into a UiError and how errors travel through Result. The table cases
 * convert one error each and compare code, message and detail together; the plain tests look at
 * display_text, the JSON form and CXA_TRY. Secrets are masked in a UiError's detail, while
 * display_text gives a network error's text raw, so one cannot stand in for the other.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

#include "core/result.hpp"

namespace cxa {
namespace {

// The name becomes part of the test's name, where gtest takes only letters, digits and
// underscores, and no duplicates.
struct ConversionCase {
  const char* name;
  AppError error;
  UiError expected;
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ProducesTheFixedCodeMessageAndARedactedOneLineDetail) {
  EXPECT_EQ(GetParam().error.to_ui(), GetParam().expected);
}

// An empty detail differs from none: the first stays an empty string, the second is nullopt. A
// line break with its indentation becomes one space, and a URL with a token is masked whole, not
// just the token. The file case expects 13, the number of EACCES on Linux.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConversionTest,
    testing::Values(
        ConversionCase{"user_without_detail",
                       AppError::user("state_locked", "安装任务状态暂时不可用。"),
                       {"state_locked", "安装任务状态暂时不可用。", std::nullopt}},
        ConversionCase{"user_detail_redacted_at_construction",
                       AppError::user("x", "消息。", "bad sk-abcdefghijklmnopqrstuvwxyz here"),
                       {"x", "消息。", "bad [已脱敏] here"}},
        ConversionCase{"user_empty_detail_is_present",
                       AppError::user("x", "消息。", std::string_view("")),
                       {"x", "消息。", ""}},
        ConversionCase{
            "file",
            AppError::file_from_errno(EACCES, "/tmp/x"),
            {"file_error", "文件操作没有完成。", "/tmp/x: Permission denied (os error 13)"}},
        ConversionCase{"network",
                       AppError::network("Operation timed out after 12000 milliseconds"),
                       {"network_error", "网络请求没有完成。",
                        "Operation timed out after 12000 milliseconds"}},
        ConversionCase{"json",
                       AppError::json("parse error at line 1"),
                       {"json_error", "服务返回的数据格式不符合预期。", "parse error at line 1"}},
        ConversionCase{
            "config_parse_multiline",
            AppError::config_parse("Error while parsing key\n  (error occurred at line 3)"),
            {"config_parse_error", "Codex 配置文件无法解析。",
             "Error while parsing key (error occurred at line 3)"}},
        ConversionCase{"network_with_token_word",
                       AppError::network("GET https://x.example/v1?token=abcdefghij failed"),
                       {"network_error", "网络请求没有完成。", "GET [已脱敏] failed"}}),
    [](const testing::TestParamInfo<ConversionCase>& info) {
      return std::string(info.param.name);
    });

TEST(AppErrorTest, DisplayTextIsTheMessageForUserErrorsAndRawTextOtherwise) {
  EXPECT_EQ(AppError::user("c", "消息。", "detail").display_text(), "消息。");
  // Unredacted: the caller that writes it somewhere redacts it.
  EXPECT_EQ(AppError::network("token=sk-abcdefghijklmnopqrstuv").display_text(),
            "token=sk-abcdefghijklmnopqrstuv");
}

TEST(AppErrorTest, UiErrorSerialisesAllThreeKeysInOrder) {
  // An absent detail is written as null; the key is not left out.
  EXPECT_EQ(Json(UiError{"a", "b", std::nullopt}).dump(),
            R"({"code":"a","message":"b","detail":null})");
  EXPECT_EQ(Json(UiError{"a", "b", "c"}).dump(), R"({"code":"a","message":"b","detail":"c"})");
}

Result<int> half(int value) {
  if (value % 2 != 0) return fail(AppError::user("odd", "奇数。"));
  return value / 2;
}

Result<int> quarter(int value) {
  // CXA_TRY gives the value, or returns from quarter with the error of half.
  const int h = CXA_TRY(half(value));
  return CXA_TRY(half(h));
}

TEST(AppErrorTest, TryPropagatesTheFirstError) {
  // 8 goes to 4 and then 2. 6 goes to 3, and the second call of half fails on it.
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error().code(), "odd");
}

}  // namespace
}  // namespace cxa
