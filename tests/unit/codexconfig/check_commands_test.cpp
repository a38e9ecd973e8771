// The check and its mends with the installed Codex's own words: a fake
// Codex in ~/.local/bin (where detection looks) that names keys it ignores,
// as newer Codex releases may do when loading the configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig/codex_findings.hpp"
#include "codexconfig/commands.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class CheckWithCodex : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  CodexPaths paths = CodexPaths::under(t.home.codex_home());

  // A Codex that loads any file and names each key of `ignored` the file
  // still sets as ignored, in its own words.
  void install_codex_ignoring(const std::vector<std::string>& ignored) {
    std::string body = "case \"$1\" in\n  --version) echo \"codex-cli 0.200.0\" ;;\n  features)\n";
    for (const std::string& key : ignored) {
      const std::string line_key = key.substr(key.rfind('.') + 1);
      body += "    grep -q '^" + line_key + " *=' \"$CODEX_HOME/config.toml\" && echo '  user (" +
              "config.toml): `" + key + "` is ignored.' >&2\n";
    }
    body += "    exit 0 ;;\nesac\n";
    test::FakeBin(t.home.home() / ".local" / "bin").add_script("codex", body);
  }

  std::vector<Finding> findings_of(std::string_view id) {
    const auto check = test::run_task(check_codex_config(t.ctx));
    EXPECT_TRUE(check) << check.error().display_text();
    std::vector<Finding> found;
    if (!check) return found;
    for (const Finding& finding : check->findings) {
      if (finding.id == id) found.push_back(finding);
    }
    return found;
  }
};

// A key only the installed Codex knows it ignores is an info finding that
// can be mended; a key the check's own list already reports is not named
// twice; the mend removes exactly the keys Codex named, and nothing else.
TEST_F(CheckWithCodex, KeysTheInstalledCodexIgnoresAreReportedOnceAndRemovedByTheMend) {
  write_file(paths.config_path,
             "model = \"m\"\nold_switch = true\npreferred_auth_method = \"apikey\"\nkept = 1\n");
  install_codex_ignoring({"old_switch", "preferred_auth_method"});

  const std::vector<Finding> codex_ignores = findings_of(kCodexIgnores);
  ASSERT_EQ(codex_ignores.size(), 1u);
  EXPECT_EQ(codex_ignores[0].severity, Severity::info);
  EXPECT_TRUE(codex_ignores[0].fixable);
  EXPECT_NE(codex_ignores[0].message.find("`old_switch`"), std::string::npos);
  EXPECT_NE(codex_ignores[0].message.find("Codex 0.200.0"), std::string::npos);

  const auto fixed =
      test::run_task(fix_codex_config(t.ctx, t.sessions, {std::string(kCodexIgnores)}));
  ASSERT_TRUE(fixed) << fixed.error().display_text();
  EXPECT_EQ(read_file(paths.config_path), "model = \"m\"\nkept = 1\n");
  ASSERT_TRUE(fixed->verification);
  EXPECT_EQ(fixed->verification->accepted, true);
  EXPECT_TRUE(findings_of(kCodexIgnores).empty());
}

TEST_F(CheckWithCodex, KeyPathsAreReadAsCodexNamesThem) {
  EXPECT_EQ(key_path_of("model_providers.deepseek.api_key"),
            (tomledit::KeyPath{"model_providers", "deepseek", "api_key"}));
  EXPECT_EQ(key_path_of("foo"), (tomledit::KeyPath{"foo"}));
}

// A session of the "legacy" line, so that its provider table is in use.
void add_legacy_session(const fs::path& codex_home) {
  write_file(codex_home / "sessions/2026/12/01/rollout-2026-12-01T10-00-00-legacy.jsonl",
             R"({"type":"session_meta","payload":{"id":"019b","model_provider":"legacy"}})"
             "\n");
}

// Codex names a whole provider table as ignored: the mend removes it only
// when no session uses it, and removes the rest it names either way.
TEST_F(CheckWithCodex, TheCodexIgnoresMendKeepsAProviderTableSessionsUse) {
  for (const bool sessions_use_it : {true, false}) {
    SCOPED_TRACE(sessions_use_it);
    write_file(paths.config_path,
               "model = \"m\"\nold_switch = true\n\n[model_providers]\n"
               "legacy = { name = \"L\", base_url = \"https://127.0.0.1:9/v1\" }\n");
    fs::remove_all(t.home.codex_home() / "sessions");
    if (sessions_use_it) add_legacy_session(t.home.codex_home());
    install_codex_ignoring({"old_switch", "model_providers.legacy"});

    const auto fixed =
        test::run_task(fix_codex_config(t.ctx, t.sessions, {std::string(kCodexIgnores)}));
    ASSERT_TRUE(fixed) << fixed.error().display_text();
    const std::string after = read_file(paths.config_path);
    EXPECT_EQ(after.find("old_switch"), std::string::npos) << after;
    EXPECT_EQ(after.find("legacy = {") != std::string::npos, sessions_use_it) << after;
  }
}

// A mend that would take a used provider table with it (its last keys are
// ones Codex ignores, written as dotted keys) is refused, preview and fix
// alike, and the file stays as it is; without sessions on it, it goes.
TEST_F(CheckWithCodex, AMendThatWouldRemoveAProviderTableSessionsUseIsRefused) {
  const std::string text =
      "model = \"m\"\n\n[model_providers]\nlegacy.api_key = \"k\"\nlegacy.type = \"openai\"\n";
  write_file(paths.config_path, text);
  add_legacy_session(t.home.codex_home());
  const std::vector<std::string> ids = {std::string(kIgnoredKey)};

  const auto preview = test::run_task(preview_fix_codex_config(t.ctx, t.sessions, ids));
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error().code(), "provider_in_use");
  EXPECT_NE(preview.error().display_text().find("legacy"), std::string::npos);
  const auto fixed = test::run_task(fix_codex_config(t.ctx, t.sessions, ids));
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error().code(), "provider_in_use");
  EXPECT_EQ(read_file(paths.config_path), text);

  fs::remove_all(t.home.codex_home() / "sessions");
  const auto unused = test::run_task(fix_codex_config(t.ctx, t.sessions, ids));
  ASSERT_TRUE(unused) << unused.error().display_text();
  EXPECT_EQ(read_file(paths.config_path), "model = \"m\"\n\n[model_providers]\n");
}

}  // namespace
}  // namespace cxa::codexconfig
