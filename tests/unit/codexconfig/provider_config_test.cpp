/*
 * Checks what writing a provider line leaves in the Codex home: config.toml and, for DeepSeek, the
 * model catalogue beside it. Each test goes through one helper that plans the change and then
 * commits it, and afterwards reads the files back from a temporary directory. The failure cases
 * check the error code, and where files were there before, that they still hold their old bytes.
 */
#include "codexconfig/provider_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codexconfig/tomledit/document.hpp"
#include "support/file_mode.hpp"
#include "support/temp_dir.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using testing::permission_bits;

// The provider_id decides whether a line is treated as the DeepSeek one; a test below changes it
// to "deepseek-proxy" and expects no catalogue key.
const ProviderLine kDeepSeek{.provider_id = "deepseek",
                             .model = "deepseek-v4-flash",
                             .base_url = "https://api.deepseek.com/",
                             .wire_api = "responses",
                             .token = "sk-deepseek-key-000"};
const std::string kCatalogue = "{ \"models\": [ {\"slug\": \"deepseek-v4-flash\"} ] }";

class WriteProviderConfig : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Neither "home" nor ".codex" exists yet, so a test that writes nothing beforehand also covers
  // creating them.
  CodexPaths paths = CodexPaths::under(dir.path() / "home" / ".codex");

  // The plan for the line, committed as the guarded write commits it.
  Result<void> write_provider_config(const ProviderLine& line,
                                     const std::optional<std::string>& catalogue) {
    // A plan that fails returns its error here, so commit_plan is never reached.
    const ConfigPlan plan = CXA_TRY(plan_provider_config(paths, line, catalogue));
    return commit_plan(paths, plan);
  }
};

TEST_F(WriteProviderConfig, CreatesTheHomeAndWritesBothFilesPrivately) {
  ASSERT_TRUE(write_provider_config(kDeepSeek, kCatalogue));
  EXPECT_EQ(read_file(paths.models_path), kCatalogue);  // as given, not re-formatted
  // 0600 lets the owner read and write and gives nobody else access.
  EXPECT_EQ(permission_bits(paths.config_path), 0600u);
  EXPECT_EQ(permission_bits(paths.models_path), 0600u);
  const auto doc = tomledit::parse_toml(read_file(paths.config_path));
  ASSERT_TRUE(doc);
  // The setting is written with the tilde, even though the home in this test is a temporary
  // directory.
  EXPECT_EQ((*doc)["model_catalog_json"].value<std::string>(), "~/.codex/models.json");
}

TEST_F(WriteProviderConfig, OnlyTheDeepSeekLineSetsTheCatalogueKey) {
  ProviderLine other = kDeepSeek;
  other.provider_id = "deepseek-proxy";
  ASSERT_TRUE(write_provider_config(other, std::nullopt));
  const auto doc = tomledit::parse_toml(read_file(paths.config_path));
  ASSERT_TRUE(doc);
  EXPECT_FALSE((*doc).contains("model_catalog_json"));
  EXPECT_FALSE(fs::exists(paths.models_path));
}

TEST_F(WriteProviderConfig, ACatalogueThatIsNotJsonFailsBeforeAnythingIsWritten) {
  // The old content is a marker: finding it unchanged afterwards shows the failed write did not
  // touch the file.
  write_file(paths.models_path, "previous");
  const auto result = write_provider_config(kDeepSeek, std::string("{not json"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "json_error");
  EXPECT_FALSE(fs::exists(paths.config_path));
  EXPECT_EQ(read_file(paths.models_path), "previous");
}

TEST_F(WriteProviderConfig, AConfigThatIsNotUtf8IsAFileErrorAndStaysAsItWas) {
  // The byte e9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, and the
  // quote after it cannot continue one, so the file is not valid UTF-8.
  const std::string latin1 = "model = \"caf\xe9\"\n";
  write_file(paths.config_path, latin1);
  const auto result = write_provider_config(kDeepSeek, kCatalogue);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(read_file(paths.config_path), latin1);
  EXPECT_FALSE(fs::exists(paths.models_path));
}

TEST_F(WriteProviderConfig, GarbageIsReplacedByTheWrittenKeysOnly) {
  // This is valid UTF-8 but not TOML, and it is treated differently from the Latin-1 file above:
  // the write succeeds and replaces the whole text, including the one line that would parse by
  // itself.
  write_file(paths.config_path, "<<<<<<< merge conflict\nmodel = \"a\"\n=======\n");
  ASSERT_TRUE(write_provider_config(kDeepSeek, kCatalogue));
  const auto doc = tomledit::parse_toml(read_file(paths.config_path));
  ASSERT_TRUE(doc);
  // The exact count is what shows that nothing else was carried over from the old text.
  EXPECT_EQ(doc->size(), 6u);  // five top-level keys and model_providers
}

TEST_F(WriteProviderConfig, AHomeThatCannotBeCreatedIsAFileError) {
  // A regular file takes the place of the home, so the directory cannot be created and the write
  // has to report it.
  write_file(dir.path() / "home" / ".codex", "a file where the directory should be");
  const auto result = write_provider_config(kDeepSeek, kCatalogue);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
}

}  // namespace
}  // namespace cxa::codexconfig
