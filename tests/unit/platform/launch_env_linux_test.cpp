/*
 * Runs apply_linux_user_proxy_env against a scripted systemctl and a temporary environment.d
 * folder, then compares the recorded calls and the files left behind. The expected path is one
 * show-environment probe, then one call per proxy variable, and only then the write or deletion of
 * the conf file. A failed probe ends the run as a success with nothing changed, while a failing
 * variable ends it as an error before the file is touched. The last test covers how the default
 * folder is derived from XDG_CONFIG_HOME and the home directory.
 */
#include "platform/launch_env_linux.hpp"

#include <gtest/gtest.h>

#include "platform/launch_env_text.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"

namespace cxa::platform {
namespace {

// The whole apply, run to its end on a loop of its own.
Result<void> apply(LinuxLaunchEnv env, UserProxyEnv request) {
  return test::run_task(apply_linux_user_proxy_env(std::move(env), request));
}

using test::FakeBin;

class LinuxFixture : public ::testing::Test {
 protected:
  // A fake systemctl whose show-environment answers with `probe_status`; any
  // other call matching the shell condition `fail_when` exits 1.
  void install_systemctl(int probe_status, const std::string& fail_when = "false") {
    std::string body;
    body +=
        "if [ \"$2\" = show-environment ]; then exit " + std::to_string(probe_status) + "; fi\n";
    // With the default condition this if leaves exit status 0, so set-environment and
    // unset-environment calls succeed.
    body += "if " + fail_when + "; then echo failed >&2; exit 1; fi\n";
    bin.add_script("systemctl", body);
  }

  [[nodiscard]] LinuxLaunchEnv env() const {
    return LinuxLaunchEnv{.systemctl = bin.dir() / "systemctl", .environment_d_dir = env_d};
  }
  [[nodiscard]] std::filesystem::path conf() const {
    return env_d / "bond.brelk.codex-proxy-env.conf";
  }

  // Must be declared before bin and env_d: both are built from its path, and members are
  // initialised in declaration order.
  test::TempDir root{"cxa-systemctl"};
  FakeBin bin{root.path() / "bin"};
  // The fixture does not create this folder, so finding it after a run shows that the apply wrote
  // something.
  std::filesystem::path env_d = root.path() / "config/environment.d";
};

const FakeBin::Calls kProbe = {{"--user", "show-environment"}};

TEST_F(LinuxFixture, WithoutAUserManagerNothingIsChanged) {
  install_systemctl(1);
  EXPECT_TRUE(apply(env(), {.enabled = true, .port = 7890}));
  EXPECT_EQ(bin.calls("systemctl"), kProbe);
  EXPECT_FALSE(std::filesystem::exists(env_d));

  LinuxLaunchEnv missing = env();
  missing.systemctl = root.path() / "no-such-systemctl";
  EXPECT_TRUE(apply(missing, {.enabled = true, .port = 7890}));
  EXPECT_FALSE(std::filesystem::exists(env_d));
}

TEST_F(LinuxFixture, AUserManagerThatDoesNotAnswerInTimeCountsAsAbsent) {
  bin.add("systemctl", {.sleep = std::chrono::seconds(30)});
  LinuxLaunchEnv slow = env();
  // The fake sleeps 30 s against this 100 ms bound, so the probe's time-out decides the outcome.
  slow.probe_timeout = std::chrono::milliseconds(100);
  EXPECT_TRUE(apply(slow, {.enabled = true, .port = 7890}));
  EXPECT_EQ(bin.calls("systemctl"), kProbe);
  EXPECT_FALSE(std::filesystem::exists(env_d));
}

TEST_F(LinuxFixture, EnablingSetsTheManagerEnvironmentAndWritesTheEnvironmentDFile) {
  install_systemctl(0);
  ASSERT_TRUE(apply(env(), {.enabled = true, .port = 7890}));
  FakeBin::Calls expected = kProbe;
  for (const auto name : kProxyVariableNames) {
    expected.push_back({"--user", "set-environment", std::string(name) + "=http://127.0.0.1:7890"});
  }
  EXPECT_EQ(bin.calls("systemctl"), expected);
  EXPECT_EQ(test::read_file(conf()), environment_d_conf(7890));
}

TEST_F(LinuxFixture, RemovingUnsetsTheManagerEnvironmentAndDeletesTheFile) {
  install_systemctl(0);
  test::write_file(conf(), environment_d_conf(7890));
  ASSERT_TRUE(apply(env(), {.enabled = false, .port = 0}));
  FakeBin::Calls expected = kProbe;
  for (const auto name : kProxyVariableNames) {
    expected.push_back({"--user", "unset-environment", std::string(name)});
  }
  EXPECT_EQ(bin.calls("systemctl"), expected);
  EXPECT_FALSE(std::filesystem::exists(conf()));
}

TEST_F(LinuxFixture, AFailingVariableStopsWithItsNameAndLeavesTheFileUntouched) {
  // Compares the whole assignment in the third argument, so HTTP_PROXY and HTTPS_PROXY succeed
  // first.
  install_systemctl(0,
                    "[ \"$2\" = set-environment ] && [ \"$3\" = ALL_PROXY=http://127.0.0.1:7890 ]");
  test::write_file(conf(), "earlier");
  const auto result = apply(env(), {.enabled = true, .port = 7890});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"proxy_env_failed", "当前用户环境代理没有同步成功。", "ALL_PROXY"}));
  // The probe plus HTTP_PROXY, HTTPS_PROXY and the failing ALL_PROXY: nothing is tried after the
  // failure.
  EXPECT_EQ(bin.calls("systemctl").size(), 4u);
  EXPECT_EQ(test::read_file(conf()), "earlier");
}

TEST(DefaultEnvironmentDDir, FollowsXdgConfigHomeWhenAbsolute) {
  const std::filesystem::path home = "/home/someone";
  {
    test::ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(default_environment_d_dir(home), "/elsewhere/config/environment.d");
  }
  {
    // A relative value is ignored in favour of .config under the home directory.
    test::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(default_environment_d_dir(home), "/home/someone/.config/environment.d");
  }
  {
    test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(default_environment_d_dir(home), "/home/someone/.config/environment.d");
    // With neither a configured folder nor a home there is nothing to build a path from, so the
    // result is empty.
    EXPECT_EQ(default_environment_d_dir(std::nullopt), std::nullopt);
  }
}

}  // namespace
}  // namespace cxa::platform
