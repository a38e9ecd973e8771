#include "codexconfig/model_catalogue.hpp"

#include <gtest/gtest.h>

#include "support/config_variants.hpp"

namespace cxa::codexconfig {
namespace {

namespace variants = test::config_variants;

TEST(ModelCatalogue, FaultsAsCodexRefusesThem) {
  const std::string good = variants::catalogue_model("m");
  std::string templated = good;
  templated.replace(templated.find("\"base_instructions\""), 19,
                    "\"model_messages\": {\"instructions_template\": \"x\"}, \"unused\"");
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> fault;
  } cases[] = {
      {"a working catalogue", variants::kCatalogue, std::nullopt},
      {"instructions from a template", variants::catalogue_of({templated}), std::nullopt},
      {"not JSON", "models = []", "不是有效的 JSON"},
      {"no models list", "{}", "缺少 Codex 必需的 models 列表"},
      {"a list at the top", "[]", "缺少 Codex 必需的 models 列表"},
      {"no model", R"({"models": []})", "的 models 列表是空的，至少要有一个模型"},
      {"the second model without visibility",
       variants::catalogue_of({good, variants::catalogue_model("n", "visibility")}),
       "中的模型 n 缺少 Codex 必需的字段 visibility"},
      {"a model without slug", variants::catalogue_of({variants::catalogue_model("m", "slug")}),
       "中的第 1 个模型 缺少 Codex 必需的字段 slug"},
      {"a model without instructions",
       variants::catalogue_of({variants::catalogue_model("m", "base_instructions")}),
       "中的模型 m 缺少 Codex 必需的字段 base_instructions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catalogue_fault(c.text), c.fault);
  }
  EXPECT_EQ(catalogue_slugs(variants::kCatalogue),
            (std::vector<std::string>{"deepseek-v4-flash", "deepseek-v4-pro"}));
  EXPECT_TRUE(catalogue_slugs("{}").empty());
}

}  // namespace
}  // namespace cxa::codexconfig
