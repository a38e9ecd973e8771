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

CXA_JSON_ANSWER(Sample, package_id, total, ok, sha256_list)

TEST(CamelCaseKey, JoinsTheWordsOfAMemberName) {
  EXPECT_EQ(camel_case_key("package_id"), "packageId");
  EXPECT_EQ(camel_case_key("speed_bytes_per_sec"), "speedBytesPerSec");
  EXPECT_EQ(camel_case_key("sha256"), "sha256");
  EXPECT_EQ(camel_case_key("ok"), "ok");
}

TEST(JsonAnswer, KeepsDeclarationOrderAndWritesAbsentOptionalsAsNull) {
  EXPECT_EQ(Json(Sample{"codex", std::nullopt, true, {"a"}}).dump(),
            R"({"packageId":"codex","total":null,"ok":true,"sha256List":["a"]})");
  EXPECT_EQ(Json(Sample{"codex", 7, false, {}}).dump(),
            R"({"packageId":"codex","total":7,"ok":false,"sha256List":[]})");
}

}  // namespace
}  // namespace cxa
