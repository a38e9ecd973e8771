/*
 * Checks, with tables of cases, how a model catalogue's text is judged. One table gives
 * catalogue_fault whole catalogue texts and compares the exact message, or its absence. The other
 * gives drops_deepseek_catalogue a setting, a file's contents and a model, and expects a yes or
 * no. The inputs are plain strings built by the shared variants helpers, so no file on disk is
 * read here.
 */
#include "codexconfig/model_catalogue.hpp"

#include <gtest/gtest.h>

#include "support/config_variants.hpp"

namespace cxa::codexconfig {
namespace {

namespace variants = test::config_variants;

TEST(ModelCatalogue, FaultsAsCodexRefusesThem) {
  const std::string good = variants::catalogue_model("m");
  std::string templated = good;
  // 19 is the length of the key with its two quotes. The old value stays behind and now belongs to
  // "unused", so the text remains valid JSON while base_instructions is gone.
  templated.replace(templated.find("\"base_instructions\""), 19,
                    "\"model_messages\": {\"instructions_template\": \"x\"}, \"unused\"");
  const struct {
    const char* name;
    std::string text;
    // Empty means the catalogue is accepted. A faulty model is named by its slug, as with n, or by
    // its position counted from 1 when the slug itself is missing.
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

// Only the DeepSeek line's own setting goes, and only for a model its file
// does not list; a catalogue the user named stays theirs.
TEST(ModelCatalogue, TheDeepSeekCatalogueGoesOnlyWhenItLacksTheNewModel) {
  const std::string deepseek =
      variants::catalogue_of({variants::catalogue_model("deepseek-v4-flash")});
  const struct {
    const char* name;
    std::optional<std::string> setting;
    // Empty stands for a file that is gone. Both that and "{}", which lists no models, count as
    // lacking the model, so the setting is dropped.
    std::optional<std::string> catalogue;
    std::string model;
    bool drops;
  } cases[] = {
      {"the DeepSeek catalogue lacks the relay model", "~/.codex/models.json", deepseek, "gpt-5.5",
       true},
      {"it lists the model", "~/.codex/models.json", deepseek, "deepseek-v4-flash", false},
      {"its file is gone", "~/.codex/models.json", std::nullopt, "gpt-5.5", true},
      {"its file is no catalogue", "~/.codex/models.json", "{}", "gpt-5.5", true},
      {"a catalogue the user named", "/home/u/my-models.json", deepseek, "gpt-5.5", false},
      {"the same file spelt another way", "/home/u/.codex/models.json", deepseek, "gpt-5.5", false},
      {"no setting", std::nullopt, std::nullopt, "gpt-5.5", false},
  };
  for (const auto& c : cases) {
    // The setting is matched as spelt: "~/.codex/models.json" can be dropped, while
    // "/home/u/.codex/models.json" is kept even though the catalogue lacks gpt-5.5.
    EXPECT_EQ(drops_deepseek_catalogue(c.setting, c.catalogue, c.model), c.drops) << c.name;
  }
}

}  // namespace
}  // namespace cxa::codexconfig
