#include "codexconfig/config_facts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

TEST(EnvFileVariables, NamesWithANonEmptyValue) {
  const std::string text =
      "# Codex network proxy\n"
      "A_KEY=value\n"
      "export B_KEY = \"quoted value\"\r\n"
      "C_KEY=''\n"
      "D_KEY=   \n"
      "#E_KEY=commented\n"
      "not an assignment\n"
      "  F_KEY='x'";
  EXPECT_EQ(variables_set_in_env_file(text),
            (std::set<std::string, std::less<>>{"A_KEY", "B_KEY", "F_KEY"}));
}

class ConfigFactsOnDisk : public ::testing::Test {
 protected:
  test::TempDir dir;
  CodexPaths paths = CodexPaths::under(dir.path() / "home" / ".codex");
};

TEST_F(ConfigFactsOnDisk, CataloguePathsResolveFromTheHomeAndTheCodexHome) {
  write_file(paths.models_path, "{}");
  write_file(dir.path() / "home" / "catalogue.json", "{}");
  const ConfigFacts facts = current_facts(paths);
  EXPECT_TRUE(facts.file_exists("~/.codex/models.json"));
  EXPECT_TRUE(facts.file_exists("models.json"));
  EXPECT_TRUE(facts.file_exists("~/catalogue.json"));
  EXPECT_TRUE(facts.file_exists((dir.path() / "home" / "catalogue.json").string()));
  EXPECT_FALSE(facts.file_exists("~/.codex/other.json"));
}

TEST_F(ConfigFactsOnDisk, VariablesFromTheEnvFileOrThisProcess) {
  write_file(paths.env_path, "FROM_FILE=1\n");
  const test::ScopedEnv from_process("CXA_TEST_FROM_PROCESS", "2");
  const test::ScopedEnv empty("CXA_TEST_EMPTY", "");
  const test::ScopedEnv unset("CXA_TEST_UNSET", std::nullopt);
  const ConfigFacts facts = current_facts(paths);
  EXPECT_TRUE(facts.variable_set("FROM_FILE"));
  EXPECT_TRUE(facts.variable_set("CXA_TEST_FROM_PROCESS"));
  EXPECT_FALSE(facts.variable_set("CXA_TEST_EMPTY"));
  EXPECT_FALSE(facts.variable_set("CXA_TEST_UNSET"));
}

TEST_F(ConfigFactsOnDisk, APlanWritesAndRemovesFilesAheadOfTime) {
  write_file(paths.config_path, "x = 1\n");
  const ConfigPlan writes{.files = {{.path = paths.models_path, .after = "{}"}}};
  EXPECT_FALSE(current_facts(paths).file_exists("~/.codex/models.json"));
  EXPECT_TRUE(planned_facts(paths, writes).file_exists("~/.codex/models.json"));
  EXPECT_EQ(planned_facts(paths, writes).file_text("~/.codex/models.json"), "{}");
  EXPECT_EQ(current_facts(paths).file_text("~/.codex/models.json"), std::nullopt);
  EXPECT_EQ(current_facts(paths).file_text("config.toml"), "x = 1\n");
  const ConfigPlan removes{.files = {{.path = paths.config_path, .after = std::nullopt}}};
  EXPECT_TRUE(current_facts(paths).file_exists("config.toml"));
  EXPECT_FALSE(planned_facts(paths, removes).file_exists("config.toml"));
  EXPECT_EQ(planned_facts(paths, removes).file_text("config.toml"), std::nullopt);
}

}  // namespace
}  // namespace cxa::codexconfig
