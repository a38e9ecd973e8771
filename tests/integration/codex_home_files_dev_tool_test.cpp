// The developer tool against a Codex home that holds special files, or that
// another process is changing: every command answers, within a bounded wait
// that fails the test rather than stalling the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "codexconfig/home_lock.hpp"
#include "codexconfig_dev_tool.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

constexpr int kPromptly = 30;  // seconds; a hang is killed and fails the test

class HomeFilesDevTool : public ConfigDevTool {
 protected:
  DevToolRun run(const std::string& command, const Json& args = Json::object()) {
    return run_dev_tool({"--settings", settings_file.string(), "--platform-bin",
                         fakes.dir().string(), "invoke", command, args.dump()},
                        {}, kPromptly);
  }
};

TEST_F(HomeFilesDevTool, NamedPipesAtCodexPathsAreRefusedAtOnce) {
  fakes.add("launchctl");
  const struct {
    const char* file;
    const char* command;
    Json args;
  } cases[] = {
      {"config.toml", "read_codex_config", Json::object()},
      {"config.toml", "write_deepseek_config", {{"apiKey", secrets[1]}}},
      {"models.json", "write_deepseek_config", {{"apiKey", secrets[1]}}},
      {".env", "read_env_proxy_config", Json::object()},
      {".env", "write_env_proxy_config", {{"enabled", true}, {"port", 7890}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.command);
    fs::remove_all(codex);
    fs::create_directories(codex);
    ASSERT_EQ(::mkfifo((codex / c.file).c_str(), 0600), 0);

    const DevToolRun answer = run(c.command, c.args);

    ASSERT_EQ(answer.exit_code, 1) << answer.out << answer.err;
    EXPECT_EQ(answer.answer()["code"], "not_regular_file") << answer.out;
    EXPECT_NE(answer.answer()["message"].get<std::string>().find((codex / c.file).string()),
              std::string::npos)
        << answer.out;
  }
}

// The test holds the home's lock as a second process would; the tool's
// change waits its bounded time and answers state_locked, and goes through
// once the lock is free.
TEST_F(HomeFilesDevTool, AChangeWhileAnotherProcessHoldsTheHomeAnswersStateLocked) {
  fakes.add("launchctl");
  Settings settings = test_settings(server.base_url());
  settings.home_lock_wait = std::chrono::milliseconds(300);
  write_settings_file(settings_file, settings);
  const Json enable = {{"enabled", true}, {"port", 7890}};
  {
    const auto held = codexconfig::lock_codex_home(codexconfig::CodexPaths::under(codex),
                                                   std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    for (const auto& [command, args] :
         {std::pair<std::string, Json>{"write_env_proxy_config", enable},
          std::pair<std::string, Json>{"write_deepseek_config", {{"apiKey", secrets[1]}}}}) {
      const DevToolRun locked = run(command, args);
      ASSERT_EQ(locked.exit_code, 1) << locked.out << locked.err;
      EXPECT_EQ(locked.answer()["code"], "state_locked") << command;
    }
    EXPECT_FALSE(fs::exists(codex / ".env"));
    EXPECT_FALSE(fs::exists(codex / "config.toml"));
  }
  const DevToolRun written = run("write_env_proxy_config", enable);
  ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
  EXPECT_TRUE(fs::exists(codex / ".env"));
}

}  // namespace
}  // namespace cxa::test::codex_config
