/*
 * Runs apply_macos_user_proxy_env against a fake launchctl and a temporary home, and checks the
 * recorded calls, the variables left set and the LaunchAgent plist. Enabling goes through six
 * setenv calls, an unload, the plist write and finally a load; removing goes through six unsetenv
 * calls, an unload and the deletion. The failure tests break this path at different points to pin
 * what has already happened by then: a failing variable leaves the plist alone, whereas a failing
 * load leaves the new one in place.
 */
#include "platform/launch_env_macos.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/redact.hpp"
#include "platform/launch_env_text.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace cxa::platform {
namespace {

// The whole apply, run to its end on a loop of its own.
Result<void> apply(MacosLaunchEnv env, UserProxyEnv request) {
  return test::run_task(apply_macos_user_proxy_env(std::move(env), request));
}

using test::FakeBin;

// A fake launchctl that keeps the launch environment as one file per
// variable in "<bin>/launch-env", so a test sees what stayed set. `fail_when`
// is a shell condition on "$1" "$2"...; when true the call exits 1 before
// changing anything.
class MacosFixture : public ::testing::Test {
 protected:
  void install_launchctl(const std::string& fail_when = "false", const std::string& err = "") {
    std::string body = "state=" + test::shell_quote(state_dir().string()) + "\n";
    body += "mkdir -p \"$state\"\n";
    // The check comes before the case, so a failing setenv leaves no file behind. The error text
    // is an argument to '%s', which keeps any percent sign in it literal.
    body +=
        "if " + fail_when + "; then printf '%s' " + test::shell_quote(err) + " >&2; exit 1; fi\n";
    body += "case \"$1\" in\n";
    body += "  setenv) printf '%s' \"$3\" > \"$state/$2\" ;;\n";
    body += "  unsetenv) rm -f \"$state/$2\" ;;\n";
    // Verbs such as load and unload match no branch, and a case without a match exits 0, so they
    // succeed without touching the state.
    body += "esac\n";
    bin.add_script("launchctl", body);
  }

  [[nodiscard]] std::filesystem::path state_dir() const { return root.path() / "launch-env"; }
  [[nodiscard]] bool is_set(const std::string& name) const {
    return std::filesystem::exists(state_dir() / name);
  }
  [[nodiscard]] MacosLaunchEnv env() const {
    return MacosLaunchEnv{.launchctl = bin.dir() / "launchctl", .home = home};
  }
  [[nodiscard]] std::filesystem::path plist() const { return launch_agent_path(home); }

  test::TempDir root{"cxa-launchctl"};
  FakeBin bin{root.path() / "bin"};
  std::filesystem::path home = root.path() / "home";
};

// Builds the first `count` calls of a sync in the order the variables are handled; `count` must
// not exceed six, the length of the table. For example, sync_calls(true, 2) gives setenv for
// HTTP_PROXY and then HTTPS_PROXY. Because the names are spelled out here, a reordering in the
// code under test shows up as a mismatch.
FakeBin::Calls sync_calls(bool enabled, std::size_t count) {
  const char* names[] = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                         "http_proxy", "https_proxy", "all_proxy"};
  FakeBin::Calls calls;
  for (std::size_t i = 0; i < count; ++i) {
    if (enabled) {
      calls.push_back({"setenv", names[i], "http://127.0.0.1:7890"});
    } else {
      calls.push_back({"unsetenv", names[i]});
    }
  }
  return calls;
}

TEST_F(MacosFixture, EnablingSetsEachVariableThenReloadsTheLaunchAgent) {
  install_launchctl();
  ASSERT_TRUE(apply(env(), {.enabled = true, .port = 7890}));

  FakeBin::Calls expected = sync_calls(true, 6);
  expected.push_back({"unload", "-w", plist().string()});
  expected.push_back({"load", "-w", plist().string()});
  EXPECT_EQ(bin.calls("launchctl"), expected);
  // plist() asks launch_agent_path, so the literal path is compared once to catch a change in that
  // function.
  EXPECT_EQ(plist(), home / "Library/LaunchAgents/bond.brelk.codex-proxy-env.plist");
  EXPECT_EQ(test::read_file(plist()), launch_agent_plist(7890));
  EXPECT_EQ(test::read_file(state_dir() / "all_proxy"), "http://127.0.0.1:7890");
}

TEST_F(MacosFixture, RemovingUnsetsEachVariableUnloadsAndDeletesTheLaunchAgent) {
  install_launchctl();
  ASSERT_TRUE(apply(env(), {.enabled = true, .port = 7890}));
  // Drops the calls made while enabling, so the comparison below sees only the removal.
  bin.clear_calls();

  ASSERT_TRUE(apply(env(), {.enabled = false, .port = 0}));
  FakeBin::Calls expected = sync_calls(false, 6);
  expected.push_back({"unload", "-w", plist().string()});
  EXPECT_EQ(bin.calls("launchctl"), expected);
  EXPECT_FALSE(std::filesystem::exists(plist()));
  EXPECT_FALSE(is_set("HTTP_PROXY"));

  // Removing again, with no LaunchAgent left, still succeeds.
  EXPECT_TRUE(apply(env(), {.enabled = false, .port = 0}));
}

TEST_F(MacosFixture, AFailingVariableStopsWithItsNameAndLeavesTheLaunchAgentUntouched) {
  struct Case {
    bool enabled;
    std::string failing;
    // Includes the failing call: HTTPS_PROXY is second in the order, so 2; http_proxy is fourth,
    // so 4.
    std::size_t calls_made;
  };
  const Case cases[] = {{true, "HTTPS_PROXY", 2},
                        {true, "all_proxy", 6},
                        {false, "HTTP_PROXY", 1},
                        {false, "http_proxy", 4}};
  for (const Case& c : cases) {
    test::write_file(plist(), "earlier login item");
    bin.clear_calls();
    std::filesystem::remove_all(state_dir());
    // Tests only the second argument, so the same condition fails both setenv and unsetenv.
    install_launchctl("[ \"$2\" = " + c.failing + " ]");

    const auto result = apply(env(), {.enabled = c.enabled, .port = 7890});
    ASSERT_FALSE(result) << c.failing;
    const UiError error = result.error().to_ui();
    EXPECT_EQ(error.code, "proxy_env_failed");
    EXPECT_EQ(error.message, "当前用户环境代理没有同步成功。");
    EXPECT_EQ(error.detail, c.failing);
    EXPECT_EQ(bin.calls("launchctl"), sync_calls(c.enabled, c.calls_made)) << c.failing;
    EXPECT_EQ(test::read_file(plist()), "earlier login item") << c.failing;
  }
}

TEST_F(MacosFixture, SecondVariableFailingKeepsTheFirstSet) {
  install_launchctl("[ \"$2\" = HTTPS_PROXY ]");
  const auto result = apply(env(), {.enabled = true, .port = 7890});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui().detail, "HTTPS_PROXY");
  // There is no rollback: the variable set before the failure stays set.
  EXPECT_TRUE(is_set("HTTP_PROXY"));
  EXPECT_FALSE(is_set("HTTPS_PROXY"));
  EXPECT_FALSE(std::filesystem::exists(plist()));
}

TEST_F(MacosFixture, AFailedUnloadIsIgnored) {
  // Enabling unloads before it loads and removing unloads too, so both directions below meet this
  // failure.
  install_launchctl("[ \"$1\" = unload ]", "Unload failed: 5\n");
  EXPECT_TRUE(apply(env(), {.enabled = true, .port = 7890}));
  EXPECT_TRUE(apply(env(), {.enabled = false, .port = 0}));
  EXPECT_FALSE(std::filesystem::exists(plist()));
}

TEST_F(MacosFixture, AFailedLoadReportsItsStandardErrorWithThePlistInPlace) {
  const std::string err = "Load failed: 5: Input/output error\n";
  install_launchctl("[ \"$1\" = load ]", err);
  const auto result = apply(env(), {.enabled = true, .port = 7890});
  ASSERT_FALSE(result);
  const UiError error = result.error().to_ui();
  EXPECT_EQ(error.code, "proxy_env_failed");
  EXPECT_EQ(error.message, "环境代理已写入，但启动项没有加载成功。");
  EXPECT_EQ(error.detail, redact(err));
  EXPECT_EQ(test::read_file(plist()), launch_agent_plist(7890));
  EXPECT_TRUE(is_set("all_proxy"));
}

TEST_F(MacosFixture, WithoutLaunchctlTheVariablesAreSkippedAndLoadingIsAFileError) {
  MacosLaunchEnv missing = env();
  missing.launchctl = root.path() / "no-such-launchctl";
  // The six setenv calls cannot start, yet the run carries on to write the plist; the error comes
  // from the load.
  const auto result = apply(missing, {.enabled = true, .port = 7890});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(test::read_file(plist()), launch_agent_plist(7890));

  // Removing needs no load, so it completes.
  EXPECT_TRUE(apply(missing, {.enabled = false, .port = 0}));
  EXPECT_FALSE(std::filesystem::exists(plist()));
}

TEST_F(MacosFixture, NoHomeFailsAfterTheVariablesAreSynced) {
  install_launchctl();
  MacosLaunchEnv homeless = env();
  homeless.home.reset();
  const auto result = apply(homeless, {.enabled = true, .port = 7890});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"home_dir_missing", "无法读取当前用户主目录。", std::nullopt}));
  // Exactly the six setenv calls: the missing home is reported before any unload or load.
  EXPECT_EQ(bin.calls("launchctl"), sync_calls(true, 6));
}

TEST_F(MacosFixture, ALaunchAgentsFolderThatCannotBeCreatedIsAFileError) {
  install_launchctl();
  // A regular file named Library makes it impossible to create Library/LaunchAgents beneath it.
  test::write_file(home / "Library", "a file where the folder should be");
  const auto result = apply(env(), {.enabled = true, .port = 7890});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  const FakeBin::Calls calls = bin.calls("launchctl");
  ASSERT_FALSE(calls.empty());
  // The unload is attempted before the folder is created, so it is the last call and the load is
  // not reached.
  EXPECT_EQ(calls.back().front(), "unload");
}

}  // namespace
}  // namespace cxa::platform
