#include "core/json_parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cxa {
namespace {

std::string nested(std::size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(ParseJson, RefusesWhatTheReaderCannotHoldWithoutThrowing) {
  // Each of these is a value of the reader's own kind of error; none may
  // escape as an exception.
  const struct {
    const char* what;
    std::string text;
    std::string_view error_part;
  } refused[] = {
      {"not JSON", "{models: [}", "parse_error"},
      {"empty text", "", "parse_error"},
      {"trailing garbage", "{} x", "parse_error"},
      {"a number too large for a double", R"({"n":1e999})", "number overflow"},
      {"the fuzzer's overflow", "22E22222", "number overflow"},
      {"a negative overflow", "[-1e400]", "number overflow"},
      {"arrays one level too deep", nested(kMaxJsonDepth + 1, '[', ']'), "deeper than 64"},
      {"arrays 50,000 deep", nested(50000, '[', ']'), "deeper than 64"},
      {"objects too deep",
       [] {
         std::string text;
         for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) text += R"({"a":)";
         return text + "1" + std::string(kMaxJsonDepth + 1, '}');
       }(),
       "deeper than 64"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code(), "json_error");
    EXPECT_NE(parsed.error().display_text().find(c.error_part), std::string::npos)
        << parsed.error().display_text();
  }
}

TEST(ParseJson, ReadsValuesUpToTheDepthLimitAsTheLibraryDoes) {
  const std::string accepted[] = {
      R"({"models":[{"slug":"deepseek-v4-flash","context_window":1e308}]})",
      "[1.5e-400, -0, 18446744073709551615, -9223372036854775808]",
      nested(kMaxJsonDepth, '[', ']'),
      "  \"text\"  ",
      "null",
  };
  for (const std::string& text : accepted) {
    SCOPED_TRACE(text.substr(0, 60));
    const auto parsed = parse_json(text);
    ASSERT_TRUE(parsed) << parsed.error().display_text();
    EXPECT_EQ(*parsed, Json::parse(text));
  }
}

TEST(ParseJson, KeepsTheOrderOfObjectKeys) {
  const auto parsed = parse_json(R"({"b":1,"a":2,"c":{"z":0,"y":1}})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dump(), R"({"b":1,"a":2,"c":{"z":0,"y":1}})");
}

}  // namespace
}  // namespace cxa
