/*
 * Compares json_object_members, which splits one object into keys and values left as JSON text,
 * with the full parser, and checks what it refuses. A value can then be looked up with json_member
 * and decoded with json_string_value. Malformed input yields no members at all, not those read so
 * far.
 */
#include "core/json_members.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"

namespace cxa {
namespace {

// Every member's value, as written, must parse to what the full reader
// finds under its key.
TEST(JsonMembers, AgreeWithTheFullReaderOnObjects) {
  const std::vector<std::string> objects = {
      "{}",
      " { } ",
      R"({"a":1,"b":-2.5e3,"c":true,"d":false,"e":null})",
      R"({"s":"plain","t":"q\"uote\\","u":"\\","v":"\\\""})",
      R"({"nested":{"x":[1,[2,{"y":"]}"}]],"z":{}},"after":"ok"})",
      "{\n  \"k\" : \"v\" ,\t\"l\":[ ]\r\n}",
      R"({"k\u0065y":"escaped key","emoji":"\ud83d\ude00 会"})",
  };
  for (const std::string& text : objects) {
    const auto members = json_object_members(text);
    ASSERT_TRUE(members.has_value()) << text;
    const Json full = Json::parse(text);
    // The loop below looks up only members that were found, so the count is needed to notice one
    // left out.
    ASSERT_EQ(members->size(), full.size()) << text;
    for (const JsonMember& member : *members) {
      // Keys come decoded, as with the escaped e in the last text, while values stay as written.
      ASSERT_TRUE(full.contains(member.key)) << text << " " << member.key;
      EXPECT_EQ(Json::parse(member.value), full[member.key]) << text << " " << member.key;
    }
  }
}

TEST(JsonMembers, RefuseWhatIsNotOneObject) {
  const std::vector<std::string> texts = {
      "",
      "[]",
      R"("text")",
      "{",
      R"({"a":1)",
      R"({"a":1}})",
      R"({"a":1} {"b":2})",
      R"({"a" 1})",
      R"({"a":})",
      R"({"a":1,})",
      R"({a:1})",
      R"({"a":[1,2})",
      R"({"a":{"b":1]})",
      R"({"a":"unclosed})",
      R"({"a":"closed by an escaped quote\"})",
      R"({"a":nope})",
      R"({"a":+1})",
      std::string(65, '[') + std::string(65, ']'),
      "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}",
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(json_object_members(text).has_value()) << text;
  }
  // The outer object counts as one level: with 63 arrays inside it the depth is 64, which is
  // accepted; the text above with 64 arrays reaches 65 and is refused.
  const std::string deep = "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}";
  EXPECT_TRUE(json_object_members(deep).has_value());
}

TEST(JsonMembers, StringValuesAreDecodedStrictly) {
  // In the raw literals a backslash is part of the JSON; in the plain tab case C++ has already
  // made a real tab of it, which JSON forbids inside a string. 7 and null are valid JSON but not
  // strings.
  const struct {
    std::string value;
    std::optional<std::string> decoded;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("a\"b\\c\n")", "a\"b\\c\n"},
      {R"("\u4f1a")", "会"},
      {"\"会\"", "会"},
      {"\"tab\there\"", std::nullopt},  // a raw control character
      {"\"\xff\"", std::nullopt},       // not UTF-8
      {R"("\x")", std::nullopt},
      {"7", std::nullopt},
      {"\"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string_value(c.value), c.decoded) << c.value;
  const auto members = json_object_members(R"({"a":"1","a":"2","b":3})");
  ASSERT_TRUE(members.has_value());
  // Of two members with the same key the first is found, and its value keeps the quotes.
  EXPECT_EQ(json_member(*members, "a"), R"("1")");
  EXPECT_EQ(json_member(*members, "c"), std::nullopt);
}

}  // namespace
}  // namespace cxa
