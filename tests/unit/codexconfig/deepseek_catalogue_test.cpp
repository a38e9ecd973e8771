/*
 * Feeds shell script texts to extract_models_catalogue, which cuts a JSON document out of a
 * here-document, and JSON texts to check_models_catalogue, which accepts or rejects such a
 * document. Both tests are tables of literals, so no file or network is involved. The cut text is
 * compared byte for byte.
 */
#include "codexconfig/deepseek_catalogue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cxa::codexconfig {
namespace {

// The quotes around the delimiter belong to the marker: a script with an unquoted delimiter counts
// as having no marker at all.
const std::string kStart = R"(cat > "$TMP_MODELS" <<'CODEX_MODELS_JSON')";
const std::string kCatalogue = R"({"models":[{"slug":"deepseek-v4-flash","display_name":"V4"}]})";

struct ExtractCase {
  const char* what;
  std::string script;
  std::optional<std::string> catalogue;  // none: official_catalog_missing
  // Set only in failing rows; the default lets the others omit it.
  std::string message = {};
};

// Both failures carry the code official_catalog_missing and differ in the message: one for no
// start marker, one for a marker whose document cannot be delimited. In the empty document the
// only line feed before the closing line already ends the start line, so no line feed is left to
// introduce the closing line.
TEST(ExtractModelsCatalogue, CutsTheHereDocumentExactlyAsSpecified) {
  const std::string missing = "没有在官方脚本中找到 models.json 模板。";
  const std::string incompatible = "官方脚本格式暂时不兼容。";
  const std::vector<ExtractCase> cases = {
      {"plain", "#!/bin/sh\n" + kStart + "\n" + kCatalogue + "\nCODEX_MODELS_JSON\necho done\n",
       kCatalogue},
      {"white space trimmed, inner kept",
       kStart + "  # trailing\n\n  " + kCatalogue + "\n\t\nCODEX_MODELS_JSON", kCatalogue},
      {"first start marker wins",
       kStart + "\n{\"a\":1}\nCODEX_MODELS_JSON\n" + kStart + "\n{\"b\":2}\nCODEX_MODELS_JSON\n",
       "{\"a\":1}"},
      {"end marker only needs to begin a line",
       kStart + "\n" + kCatalogue + "\nCODEX_MODELS_JSON_EXTRA\n", kCatalogue},
      {"end marker inside a line does not end it",
       kStart + "\n[1,\n\"x CODEX_MODELS_JSON\"]\nCODEX_MODELS_JSON\n",
       "[1,\n\"x CODEX_MODELS_JSON\"]"},
      {"crlf script keeps its carriage returns inside, trims the last",
       kStart + "\r\n{\"a\":\r\n1}\r\nCODEX_MODELS_JSON\r\n", "{\"a\":\r\n1}"},
      {"no start marker (an error page)", "<html>502 Bad Gateway</html>", std::nullopt, missing},
      {"start marker with other quoting", "cat > \"$TMP_MODELS\" <<CODEX_MODELS_JSON\n{}\n",
       std::nullopt, missing},
      {"no line feed after the marker", "x\n" + kStart, std::nullopt, incompatible},
      {"no closing line", kStart + "\n" + kCatalogue + "\n", std::nullopt, incompatible},
      {"empty here-document: the closing line is taken as the start line's end",
       kStart + "\nCODEX_MODELS_JSON\n", std::nullopt, incompatible},
  };
  for (const auto& c : cases) {
    const auto result = extract_models_catalogue(c.script);
    if (c.catalogue) {
      ASSERT_TRUE(result) << c.what;
      EXPECT_EQ(*result, *c.catalogue) << c.what;
      continue;
    }
    ASSERT_FALSE(result) << c.what;
    // Compares the whole UiError, which also requires the detail to be absent.
    EXPECT_EQ(result.error().to_ui(),
              (UiError{"official_catalog_missing", c.message, std::nullopt}))
        << c.what;
  }
}

// Elements that are not objects are skipped, and the slug must be a string that matches in case.
// Valid JSON of the wrong shape gives official_catalog_invalid; text that does not parse, such as
// one with a trailing comma, gives json_error.
TEST(CheckModelsCatalogue, NeedsAModelsArrayWithTheFlashSlug) {
  // The second member is the expected error code; none means the text is accepted.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {kCatalogue, std::nullopt},
      {R"({"models":[1,"x",{"slug":"deepseek-v4-pro"},{"slug":"deepseek-v4-flash"}]})",
       std::nullopt},
      {R"({"models":[{"slug":"deepseek-v4-pro"}]})", "official_catalog_invalid"},
      {R"({"models":[{"slug":"DEEPSEEK-V4-FLASH"}]})", "official_catalog_invalid"},
      {R"({"models":{"slug":"deepseek-v4-flash"}})", "official_catalog_invalid"},
      {R"({"data":[{"slug":"deepseek-v4-flash"}]})", "official_catalog_invalid"},
      {R"([{"slug":"deepseek-v4-flash"}])", "official_catalog_invalid"},
      {R"({"models":[{"slug":["deepseek-v4-flash"]}]})", "official_catalog_invalid"},
      {R"({"models":[{"slug":"deepseek-v4-flash"}],})", "json_error"},
      {"not json", "json_error"},
  };
  for (const auto& [text, code] : cases) {
    const auto result = check_models_catalogue(text);
    if (!code) {
      EXPECT_TRUE(result) << text;
      continue;
    }
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().code(), *code) << text;
    if (*code == "official_catalog_invalid") {
      EXPECT_EQ(result.error().to_ui().message,
                "官方模型目录中没有 deepseek-v4-flash，已停止写入。");
    }
  }
}

}  // namespace
}  // namespace cxa::codexconfig
