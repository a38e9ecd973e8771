// The shared fixtures other test folders rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/fake_programs.hpp"
#include "support/temp_home.hpp"

namespace cxa::test {
namespace {

int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FakeBinTest, RecordsEachCallsArgumentsExactly) {
  TempHome home;
  FakeBin bin(home.root() / "bin");
  const auto tool = bin.add("tool", {.out = "it's out\n", .err = "err\n", .exit_code = 3});
  const std::string out_file = (home.root() / "out.txt").string();
  EXPECT_EQ(run_shell(shell_quote(tool.string()) + " 'a b' '' 'line\nbreak' > " +
                      shell_quote(out_file) + " 2>/dev/null"),
            3);
  EXPECT_EQ(run_shell(shell_quote(tool.string()) + " >/dev/null 2>&1"), 3);
  EXPECT_EQ(read_file(out_file), "it's out\n");
  EXPECT_EQ(bin.calls("tool"), (FakeBin::Calls{{"a b", "", "line\nbreak"}, {}}));
  bin.clear_calls();
  EXPECT_TRUE(bin.calls("tool").empty());
}

TEST(TempHomeTest, SetsAndRestoresTheHomeVariables) {
  const ScopedEnv outer_home("HOME", "/nonexistent-home");
  const ScopedEnv outer_state("XDG_STATE_HOME", std::nullopt);
  std::filesystem::path root;
  {
    TempHome home;
    root = home.root();
    EXPECT_EQ(std::string(std::getenv("HOME")), home.home().string());
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), home.data_home().string());
    EXPECT_EQ(std::string(std::getenv("XDG_STATE_HOME")), home.state_home().string());
    EXPECT_TRUE(std::filesystem::is_directory(home.config_home()));
    // A read-only leftover must not keep the folder from being removed.
    std::filesystem::create_directories(home.home() / "locked/inner");
    ::chmod((home.home() / "locked").c_str(), 0500);
  }
  EXPECT_EQ(std::string(std::getenv("HOME")), "/nonexistent-home");
  EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace cxa::test
