// The pinned Codex CLI over the configuration variants the check's unit test
// reads (support/config_variants.hpp): for every row, `codex features list`
// decides whether Codex starts or refuses, and a `codex exec` turn against
// the local fake shows the start-up warning or the failing turn recorded
// beside it. A Codex bump that changes a verdict fails here, and the row
// (and the rule behind it) must follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/codex_cli.hpp"
#include "support/config_variants.hpp"
#include "support/fake_responses.hpp"
#include "support/temp_dir.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;
namespace variants = config_variants;
using variants::Verdict;

bool any_holds(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += text + "\n";
  return out;
}

TEST(CodexConfigVariants, ThePinnedCodexGivesTheRecordedVerdicts) {
  ASSERT_TRUE(codex_cli_installed());
  FakeResponses fake({.prefix = "/v1", .answer = "pong"});
  for (const variants::Variant& variant : variants::variants()) {
    SCOPED_TRACE(variant.name);
    TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path codex = home / ".codex";
    const fs::path work = dir.path() / "work";
    fs::create_directories(work);
    write_file(codex / "config.toml", variants::config_text(variant, fake.base_url()));
    if (variant.catalogue) write_file(codex / "models.json", *variant.catalogue);
    if (!variant.env_file.empty()) write_file(codex / ".env", variant.env_file);

    const CodexRun loaded = run_codex(home, {"features", "list"});
    ASSERT_FALSE(loaded.timed_out);
    if (variant.verdict == Verdict::refuses) {
      EXPECT_EQ(loaded.exit_code, 1) << loaded.err;
      EXPECT_NE(loaded.err.find(variant.codex_says), std::string::npos) << loaded.err;
      continue;
    }
    EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
    // A turn only where the requests can reach nothing but the fake.
    if (variant.config.find(variants::kBaseUrl) == std::string::npos) continue;
    const CodexRun turn = run_codex(home, codex_exec_args(work, "hi"));
    ASSERT_FALSE(turn.timed_out);
    const CodexEvents events = turn.events();
    switch (variant.verdict) {
      case Verdict::starts:
        EXPECT_EQ(events.warnings(), std::vector<std::string>{});
        EXPECT_EQ(events.agent_messages(), std::vector<std::string>{"pong"}) << turn.out;
        break;
      case Verdict::starts_with_warning:
        EXPECT_TRUE(any_holds(events.warnings(), variant.codex_says)) << joined(events.warnings());
        break;
      case Verdict::requests_fail:
        EXPECT_TRUE(any_holds(events.failures(), variant.codex_says)) << turn.out;
        EXPECT_EQ(events.agent_messages(), std::vector<std::string>{});
        break;
      case Verdict::refuses:
        break;
    }
  }
}

}  // namespace
}  // namespace cxa::test
