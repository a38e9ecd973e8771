// What a preview shows of the secrets a config.toml holds: each only masked,
// in every TOML string form, on the side that loses it, on the side that
// gains it and on the context lines around a change, also when its key is
// out of the diff's view.
#include "codexconfig/config_preview.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codexconfig/secret_mask.hpp"
#include "support/temp_dir.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

struct MaskCase {
  const char* name;
  std::string lines;  // TOML lines holding `token`
  std::string token;
};

class PreviewMasking : public ::testing::TestWithParam<MaskCase> {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  CodexPaths paths = *CodexPaths::resolve(t.ctx);

  std::string diff_of(const std::string& before, const std::string& after) {
    std::filesystem::create_directories(paths.codex_dir);
    test::write_file(paths.config_path, before);
    ConfigPlan plan;
    plan.files.push_back({.path = paths.config_path, .after = after});
    const auto preview = preview_plan(paths, plan, std::nullopt, [] { return SessionList{}; });
    EXPECT_TRUE(preview) << (preview ? "" : preview.error().display_text());
    return preview ? preview->files.at(0).diff : std::string();
  }
};

TEST_P(PreviewMasking, TheTokenShowsOnlyMaskedOnEitherSideAndInContext) {
  const MaskCase& c = GetParam();
  // The line holding the token, as the diff must show it.
  const std::size_t at = c.lines.find(c.token);
  ASSERT_NE(at, std::string::npos);
  const std::size_t line_begin =
      c.lines.rfind('\n', at) == std::string::npos ? 0 : c.lines.rfind('\n', at) + 1;
  std::string masked_line = c.lines.substr(line_begin, c.lines.find('\n', at) - line_begin);
  masked_line.replace(at - line_begin, c.token.size(), masked_secret(c.token));

  const std::string head = "model = \"m\"\n";
  const struct {
    const char* place;
    std::string before;
    std::string after;
    char mark;
  } places[] = {
      {"context", head + c.lines + "k = 1\n", head + c.lines + "k = 2\n", ' '},
      {"old side", head + c.lines, head, '-'},
      {"new side", head, head + c.lines, '+'},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.place);
    const std::string diff = diff_of(place.before, place.after);
    EXPECT_EQ(diff.find(c.token), std::string::npos) << diff;
    EXPECT_NE(diff.find("\n" + std::string(1, place.mark) + masked_line + "\n"), std::string::npos)
        << diff;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PreviewMasking,
    ::testing::Values(
        MaskCase{"basic_string", "api_key = \"tok-basic-0123456789\"\n", "tok-basic-0123456789"},
        MaskCase{"literal_string", "experimental_bearer_token = 'tok-literal-0123456789'\n",
                 "tok-literal-0123456789"},
        MaskCase{"multi_line_basic_on_one_line", "secret = \"\"\"tok-one-line-0123456789\"\"\"\n",
                 "tok-one-line-0123456789"},
        // Three lines above the change: the key is out of the diff's view.
        MaskCase{"multi_line_basic_continuation_line",
                 "ci_token = \"\"\"\n\n\ntok-ml-basic-0123456789\n\"\"\"\n",
                 "tok-ml-basic-0123456789"},
        MaskCase{"multi_line_literal_continuation_line",
                 "password = '''\n\n\n  tok-ml-literal-0123456789'''\n",
                 "tok-ml-literal-0123456789"},
        MaskCase{"inline_header_value",
                 "http_headers = { Authorization = \"Bearer tok-header-0123456789\", \"X-Org\" = "
                 "\"acme\" }\n",
                 "tok-header-0123456789"},
        MaskCase{"bearer_word_in_a_string_of_any_key",
                 "notes = \"curl -H 'Authorization: Bearer tok-curl-0123456789'\"\n",
                 "tok-curl-0123456789"},
        MaskCase{"key_prefixed_word_in_an_array", "args = [\"--key\", \"sk-array-0123456789\"]\n",
                 "sk-array-0123456789"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::codexconfig
