// The write is the preview: for any config.toml, the bytes a write leaves
// on disk are the "after" side of the preview made just before it, and the
// preview's diff turns the (masked) file as it was into the (masked) file
// as the write left it. Over generated documents always; over the shared
// real-world configs and toml-test's valid documents when they are beside
// the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codexconfig/backups.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/deepseek.hpp"
#include "codexconfig/newapi.hpp"
#include "codexconfig/secret_mask.hpp"
#include "integration/codexconfig_support.hpp"
#include "support/diff_apply.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"
#include "unit/codexconfig/conformance_corpus.hpp"
#include "unit/codexconfig/generated_documents.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::codex_config::file_text;

const std::string kToken = "sk-property-token-0123456789";
const std::string kOldToken = "old-bearer-token-abcdefghij";

class WriteIsThePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("/api-docs/codex-deepseek-setup.sh",
                 test::Reply::text(200, test::codex_config::setup_script()));
  }

  test::HttpsServer server;
  test::TestContext t{server.base_url()};
  CodexPaths paths = *CodexPaths::resolve(t.ctx);

  // The text with the secrets either side may hold masked, as the preview
  // masks them.
  static std::string masked(const std::optional<std::string>& text,
                            const std::vector<std::string>& secrets) {
    return text ? mask_secrets(*text, secrets) : std::string();
  }

  // Compares the preview with the plan it shows and the bytes the write
  // left, file by file. `befores` are the files as they were.
  void expect_preview_matches(const ConfigPreview& preview, const ConfigPlan& plan,
                              const std::vector<std::optional<std::string>>& befores) {
    ASSERT_EQ(preview.files.size(), plan.files.size());
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
      const PlannedFile& planned = plan.files[i];
      SCOPED_TRACE(planned.path.string());
      // The write left exactly the plan's bytes.
      std::optional<std::string> on_disk;
      if (fs::exists(planned.path)) on_disk = file_text(planned.path);
      EXPECT_EQ(on_disk, planned.after);

      const FilePreview& file = preview.files[i];
      EXPECT_EQ(file.path, planned.path.string());
      EXPECT_EQ(file.existed, befores[i].has_value());
      EXPECT_EQ(file.changed, befores[i] != on_disk);
      EXPECT_EQ(file.diff.empty(), !file.changed || (on_disk && on_disk->empty()));

      std::vector<std::string> secrets = {kToken};
      for (const std::optional<std::string>& side : {befores[i], on_disk}) {
        if (side) std::ranges::copy(secrets_in(*side), std::back_inserter(secrets));
      }
      EXPECT_EQ(test::apply_unified_diff(masked(befores[i], secrets), file.diff),
                masked(on_disk, secrets))
          << file.diff;
      EXPECT_EQ(file.diff.find(kToken), std::string::npos);
      EXPECT_EQ(file.diff.find(kOldToken), std::string::npos);
      EXPECT_EQ(file.diff.find(testing::kGeneratedHeaderToken), std::string::npos);
    }
  }

  std::vector<std::optional<std::string>> current(const ConfigPlan& plan) {
    std::vector<std::optional<std::string>> sides;
    for (const PlannedFile& file : plan.files) sides.push_back(*read_current_file(file.path));
    return sides;
  }

  // A NewAPI write over `doc`, then the restore of the backup it took.
  void newapi_then_restore(const std::string& doc) {
    fs::remove_all(paths.codex_dir);
    fs::create_directories(paths.codex_dir);
    test::write_file(paths.config_path, doc);

    const auto preview = preview_newapi_config(t.ctx, t.sessions, kToken, "gpt-x");
    ASSERT_TRUE(preview) << preview.error().display_text();
    const auto plan = plan_newapi_config(t.ctx.settings, paths, kToken, "gpt-x");
    ASSERT_TRUE(plan);
    const auto befores = current(*plan);
    const auto written = test::run_task(write_newapi_config(t.ctx, t.sessions, kToken, "gpt-x"));
    ASSERT_TRUE(written) << written.error().display_text();
    expect_preview_matches(*preview, *plan, befores);

    const std::string backup = written->backup->name;
    const auto restore_preview = preview_restore_backup(t.ctx, t.sessions, backup);
    ASSERT_TRUE(restore_preview) << restore_preview.error().display_text();
    const auto restore_plan = plan_restore(paths, *written->backup);
    ASSERT_TRUE(restore_plan);
    const auto before_restore = current(*restore_plan);
    ASSERT_TRUE(test::run_task(restore_backup(t.ctx, t.sessions, backup)));
    expect_preview_matches(*restore_preview, *restore_plan, before_restore);
    EXPECT_EQ(file_text(paths.config_path), doc);
  }

  void deepseek(const std::string& doc) {
    fs::remove_all(paths.codex_dir);
    fs::create_directories(paths.codex_dir);
    test::write_file(paths.config_path, doc);

    const auto preview = test::run_task(preview_deepseek_config(t.ctx, t.sessions, kToken));
    ASSERT_TRUE(preview) << preview.error().display_text();
    const auto plan = test::run_task(plan_deepseek_config(t.ctx, paths, kToken));
    ASSERT_TRUE(plan);
    const auto befores = current(*plan);
    ASSERT_TRUE(test::run_task(write_deepseek_config(t.ctx, t.sessions, kToken)));
    expect_preview_matches(*preview, *plan, befores);
  }
};

// Generated documents, some with another provider's token already in them.
std::vector<std::string> documents(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> docs;
  for (int i = 0; i < count; ++i) {
    std::string doc = testing::generated_document(random);
    if (i % 3 == 0 && (doc.empty() || doc.ends_with('\n'))) {
      doc += "[model_providers.old]\nexperimental_bearer_token = \"" + kOldToken + "\"\n";
    }
    docs.push_back(std::move(doc));
  }
  return docs;
}

TEST_F(WriteIsThePreview, NewApiAndRestoreOverGeneratedDocuments) {
  for (const std::string& doc : documents(60, 20261216)) {
    SCOPED_TRACE(doc);
    newapi_then_restore(doc);
    if (HasFailure()) break;
  }
}

TEST_F(WriteIsThePreview, DeepSeekOverGeneratedDocuments) {
  for (const std::string& doc : documents(12, 1316)) {
    SCOPED_TRACE(doc);
    deepseek(doc);
    if (HasFailure()) break;
  }
}

TEST_F(WriteIsThePreview, OverRealWorldConfigsAndTomlTestDocuments) {
  const auto configs = testing::corpus_files("codex-configs");
  const auto valid = testing::corpus_files("toml/valid");
  if (configs.empty() && valid.empty()) {
    GTEST_SKIP() << "the shared conformance corpora are not beside the project";
  }
  for (const auto& [name, doc] : configs) {
    SCOPED_TRACE(name);
    newapi_then_restore(doc);
    deepseek(doc);
  }
  for (const auto& [name, doc] : valid) {
    SCOPED_TRACE(name);
    newapi_then_restore(doc);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace cxa::codexconfig
