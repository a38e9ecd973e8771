// A writer killed at any moment leaves config.toml as the old file or the
// new one: never a mixture, never empty. A child process writes in a loop
// and is killed with SIGKILL at random points, hundreds of times.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/provider_config.hpp"
#include "codexconfig/toml_provider_edit.hpp"
#include "codexconfig_support.hpp"
#include "support/temp_dir.hpp"
#include "system/atomic_file.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;
using cxa::codexconfig::CodexPaths;
using cxa::codexconfig::ProviderLine;

ProviderLine line_for(std::string model) {
  return ProviderLine{.provider_id = "newapi",
                      .model = std::move(model),
                      .base_url = "https://relay.example/v1",
                      .wire_api = "responses",
                      .token = "sk-crash-test-token-000000"};
}

// A large file (many servers and comments), so that a write takes long
// enough for kills to land inside it as well as between writes.
std::string user_config() {
  std::string text = "# settings I care about\napproval_policy = \"never\"\n";
  for (int i = 0; i < 2000; ++i) {
    text += "\n# server " + std::to_string(i) + ": " + std::string(60, '~') + "\n";
    text += "[mcp_servers.s" + std::to_string(i) + "]\ncommand = \"npx\"\nargs = [\"-y\", \"m" +
            std::to_string(i) + "\"]\n";
  }
  return text;
}

// Forks `writer` (which must loop forever), kills it with SIGKILL after a
// random pause, and hands the file's content to `check`, `rounds` times.
template <class Writer, class Check>
void kill_at_random_points(int rounds, int max_pause_us, Writer writer, Check check) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> pause_us(0, max_pause_us);
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      writer();
      _exit(3);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    check(round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ConfigCrashSafety, AConfigWriterKilledAtRandomPointsLeavesTheOldOrTheNewFile) {
  TempDir dir;
  const CodexPaths paths = CodexPaths::under(dir.path() / ".codex");
  const auto edit = [](std::string_view text, const char* model) {
    return *cxa::codexconfig::apply_provider_edit(
        text, cxa::codexconfig::provider_config_edit(line_for(model)));
  };
  const std::string config = user_config();
  const std::string version_a = edit(config, "model-a");
  const std::string version_b = edit(config, "model-b");
  // Writing either model over the other gives exactly the other version.
  ASSERT_EQ(edit(version_a, "model-b"), version_b);
  ASSERT_EQ(edit(version_b, "model-a"), version_a);
  write_file(paths.config_path, version_a);

  kill_at_random_points(
      300, 40'000,
      [&] {
        for (unsigned i = 0;; ++i) {
          const auto model = i % 2 ? "model-a" : "model-b";
          const auto plan =
              cxa::codexconfig::plan_provider_config(paths, line_for(model), std::nullopt);
          if (!plan || !cxa::codexconfig::commit_plan(paths, *plan)) return;
        }
      },
      [&](int round) {
        const std::string content = file_text(paths.config_path);
        ASSERT_TRUE(content == version_a || content == version_b)
            << "round " << round << " left " << content.size() << " bytes";
      });
}

// The replacement itself with a large payload: the copy into the file takes
// long enough that a writer which did not go through a temporary file would
// be caught half-way.
TEST(ConfigCrashSafety, AnAtomicWriteKilledAtRandomPointsLeavesOneCompleteVersion) {
  TempDir dir;
  const fs::path target = dir.path() / ".codex" / "config.toml";
  const std::string version_a(1 << 20, 'a');
  const std::string version_b(1 << 20, 'b');
  write_file(target, version_a);

  kill_at_random_points(
      200, 20'000,
      [&] {
        for (unsigned i = 0;; ++i) {
          if (!cxa::system::atomic_write(target, i % 2 ? version_a : version_b)) return;
        }
      },
      [&](int round) {
        const std::string content = file_text(target);
        ASSERT_TRUE(content == version_a || content == version_b)
            << "round " << round << " left " << content.size() << " bytes";
      });
}

}  // namespace
}  // namespace cxa::test::codex_config
