/*
 * Declares small records and an enumeration through the CXA_JSON macros and checks two things
 * derived from them: the JSON written for a value and the shape that describes it. shape_of files
 * the named types it meets in a ShapeBook, so types() and conflicts() are read after it. Keys and
 * their order must agree on both sides, or a reader of the shape would expect other JSON than it
 * gets.
 */
#include "core/json_answer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cxa {
namespace {

struct Sample {
  std::string package_id;
  std::optional<int> total;
  bool ok = false;
  std::vector<std::string> sha256_list;
};

// The members listed here become the keys, in camel case and in this order.
CXA_JSON_ANSWER(Sample, package_id, total, ok, sha256_list)

enum class Phase { early, late };
CXA_JSON_ENUM(Phase, {Phase::early, "early"}, {Phase::late, "late"})

struct Outer {
  std::vector<Sample> samples;
  std::optional<Sample> first;
  Phase phase = Phase::early;
  std::optional<std::vector<Phase>> phases;
};

CXA_JSON_ANSWER(Outer, samples, first, phase, phases)

namespace other {
// Has the same unqualified name as the Sample above; Both brings the two together.
struct Sample {
  int n = 0;
};
CXA_JSON_ANSWER(Sample, n)
}  // namespace other

struct Both {
  Sample a;
  other::Sample b;
};
CXA_JSON_ANSWER(Both, a, b)

TEST(CamelCaseKey, JoinsTheWordsOfAMemberName) {
  // Each underscore goes and the letter after it becomes a capital; digits stay as they are.
  EXPECT_EQ(camel_case_key("package_id"), "packageId");
  EXPECT_EQ(camel_case_key("speed_bytes_per_sec"), "speedBytesPerSec");
  EXPECT_EQ(camel_case_key("sha256"), "sha256");
  EXPECT_EQ(camel_case_key("ok"), "ok");
}

TEST(JsonAnswer, KeepsDeclarationOrderAndWritesAbsentOptionalsAsNull) {
  EXPECT_EQ(Json(Sample{"codex", std::nullopt, true, {"a"}}).dump(),
            R"({"packageId":"codex","total":null,"ok":true,"sha256List":["a"]})");
  // An empty list is written as [], unlike an absent optional.
  EXPECT_EQ(Json(Sample{"codex", 7, false, {}}).dump(),
            R"({"packageId":"codex","total":7,"ok":false,"sha256List":[]})");
}

TEST(JsonAnswer, EnumerationsWriteTheirNames) {
  EXPECT_EQ(Json(Outer{{}, std::nullopt, Phase::late, std::vector{Phase::early}}).dump(),
            R"({"samples":[],"first":null,"phase":"late","phases":["early"]})");
}

// The shape a record states is the JSON to_json writes: the same keys in the
// same order, an optional as nullable, records and enumerations by name.
TEST(JsonShape, StatesWhatToJsonWrites) {
  ShapeBook book;
  // The shape of a record is just a reference by name; its fields are found in types().
  EXPECT_EQ(shape_of<Outer>(book), Json::parse(R"({"kind":"ref","name":"Outer"})"));
  const Json types = book.types();
  EXPECT_EQ(types["Outer"], Json::parse(R"({"kind":"record","fields":[
      {"key":"samples","shape":{"kind":"array","items":{"kind":"ref","name":"Sample"}}},
      {"key":"first","shape":{"kind":"nullable","of":{"kind":"ref","name":"Sample"}}},
      {"key":"phase","shape":{"kind":"ref","name":"Phase"}},
      {"key":"phases","shape":{"kind":"nullable","of":{"kind":"array","items":{"kind":"ref","name":"Phase"}}}}]})"));
  EXPECT_EQ(types["Sample"], Json::parse(R"({"kind":"record","fields":[
      {"key":"packageId","shape":{"kind":"string"}},
      {"key":"total","shape":{"kind":"nullable","of":{"kind":"number"}}},
      {"key":"ok","shape":{"kind":"boolean"}},
      {"key":"sha256List","shape":{"kind":"array","items":{"kind":"string"}}}]})"));
  EXPECT_EQ(types["Phase"], Json::parse(R"({"kind":"enum","values":["early","late"]})"));
  // Even a default Sample writes all its keys, the absent total as null, so the two lists can be
  // compared in full.
  std::vector<std::string> keys;
  for (const auto& field : types["Sample"]["fields"]) keys.push_back(field["key"]);
  std::vector<std::string> written;
  const Json sample = Sample{};
  for (const auto& [key, value] : sample.items()) written.push_back(key);
  EXPECT_EQ(keys, written);
  // Sample is reached twice, through samples and first; the same type met again is no conflict.
  EXPECT_TRUE(book.conflicts().empty());
}

TEST(JsonShape, TwoTypesOfOneNameAreAConflict) {
  ShapeBook book;
  // Called for its effect on the book; the returned shape is not needed.
  shape_of<Both>(book);
  EXPECT_EQ(book.conflicts(), std::vector<std::string>{"Sample"});
  // The page would see one interface for two different objects.
  EXPECT_EQ(Json(Both{}).dump(),
            R"({"a":{"packageId":"","total":null,"ok":false,"sha256List":[]},"b":{"n":0}})");
}

}  // namespace
}  // namespace cxa
