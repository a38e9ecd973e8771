#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>

#include "platform/launch_env_text.hpp"
#include "proxy/commands.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::proxy {
namespace {

using test::FakeBin;

constexpr std::string_view kBlock7890 =
    "# Codex network proxy\n"
    "HTTP_PROXY=http://127.0.0.1:7890\n"
    "HTTPS_PROXY=http://127.0.0.1:7890\n"
    "ALL_PROXY=http://127.0.0.1:7890\n"
    "http_proxy=http://127.0.0.1:7890\n"
    "https_proxy=http://127.0.0.1:7890\n"
    "all_proxy=http://127.0.0.1:7890\n";

// The six proxy variables cleared from this process for the test, so that
// the state comes from the files the test writes.
class ClearedProxyEnvironment {
 public:
  ClearedProxyEnvironment() {
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"}) {
      cleared_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    }
  }

 private:
  std::vector<std::unique_ptr<test::ScopedEnv>> cleared_;
};

// The commands with the macOS forms and a recording launchctl that fails when
// the shell condition `fail_when` holds.
class ProxyCommands : public ::testing::Test {
 protected:
  ProxyCommands()
      : bin(root.path() / "bin"),
        t("https://127.0.0.1:1", test::TestContextOptions{.macos_bin_dir = bin.dir()}) {
    install_launchctl();
  }

  void install_launchctl(const std::string& fail_when = "false") {
    bin.add_script("launchctl", "if " + fail_when + "; then echo refused >&2; exit 1; fi\n");
  }

  [[nodiscard]] std::filesystem::path env_path() const { return t.home.codex_home() / ".env"; }
  [[nodiscard]] std::filesystem::path plist() const {
    return t.home.home() / "Library/LaunchAgents/bond.brelk.codex-proxy-env.plist";
  }

  ClearedProxyEnvironment cleared;
  test::TempDir root{"cxa-proxy"};
  FakeBin bin;
  test::TestContext t;
};

unsigned permission_bits(const std::filesystem::path& path) {
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0) return 0;
  return metadata.st_mode & 07777;
}

TEST_F(ProxyCommands, EnablingWithoutAFileWritesTheBlockAndAnswersTheState) {
  const auto result = test::run_task(write_env_proxy_config(t.ctx, true, 7890));
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_EQ(test::read_file(env_path()), kBlock7890);
  EXPECT_EQ(permission_bits(env_path()), 0600u);
  EXPECT_EQ(test::read_file(plist()), platform::launch_agent_plist(7890));

  const Json answer = *result;
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["message"], "已永久设置环境代理端口 7890。新开的 Codex 会使用这个代理。");
  const Json& state = answer["state"];
  EXPECT_EQ(state["envPath"], env_path().string());
  EXPECT_EQ(state["enabled"], true);
  EXPECT_EQ(state["port"], 7890);
  EXPECT_EQ(state["message"], "已永久设置环境代理端口 7890。");
  for (const Json& variable : state["variables"]) {
    EXPECT_EQ(variable["present"], true) << variable.dump();
    EXPECT_EQ(variable["value"], "http://127.0.0.1:7890") << variable.dump();
  }
  std::vector<std::string> keys;
  for (const auto& item : answer.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "message", "state"}));
}

struct WriteCase {
  std::string label;
  std::optional<std::string> before;  // none: no file
  std::vector<std::pair<bool, std::uint16_t>> writes;
  std::string after;
};

TEST_F(ProxyCommands, WritesKeepForeignLinesByteExactly) {
  const std::string block(kBlock7890);
  const WriteCase cases[] = {
      {"enable after an unrelated assignment",
       "OPENAI_BASE=x\n",
       {{true, 7890}},
       "OPENAI_BASE=x\n\n" + block},
      {"enable after a blank line",
       "OPENAI_BASE=x\n\n",
       {{true, 7890}},
       "OPENAI_BASE=x\n\n" + block},
      {"enable twice",
       std::nullopt,
       {{true, 7890}, {true, 7891}},
       "# Codex network proxy\n\n# Codex network proxy\n"
       "HTTP_PROXY=http://127.0.0.1:7891\nHTTPS_PROXY=http://127.0.0.1:7891\n"
       "ALL_PROXY=http://127.0.0.1:7891\nhttp_proxy=http://127.0.0.1:7891\n"
       "https_proxy=http://127.0.0.1:7891\nall_proxy=http://127.0.0.1:7891\n"},
      {"enable then remove",
       std::nullopt,
       {{true, 7890}, {false, 7890}},
       "# Codex network proxy\n"},
      {"remove without a file creates an empty one", std::nullopt, {{false, 0}}, ""},
      {"remove keeps spaced and exported assignments",
       "HTTP_PROXY = 'http://127.0.0.1:8080'\nexport HTTPS_PROXY=http://x:1\nall_proxy=y\n",
       {{false, 0}},
       "HTTP_PROXY = 'http://127.0.0.1:8080'\nexport HTTPS_PROXY=http://x:1\n"},
  };
  for (const WriteCase& c : cases) {
    std::filesystem::remove_all(t.home.codex_home());
    if (c.before) test::write_file(env_path(), *c.before);
    for (const auto& [enabled, port] : c.writes) {
      const auto result = test::run_task(write_env_proxy_config(t.ctx, enabled, port));
      ASSERT_TRUE(result) << c.label << ": " << result.error().display_text();
    }
    EXPECT_EQ(test::read_file(env_path()), c.after) << c.label;
    EXPECT_TRUE(std::filesystem::is_regular_file(env_path())) << c.label;
    EXPECT_EQ(permission_bits(env_path()), 0600u) << c.label;
  }
}

TEST_F(ProxyCommands, RemovingAfterEnablingReadsOffAndDeletesTheLaunchAgent) {
  ASSERT_TRUE(test::run_task(write_env_proxy_config(t.ctx, true, 7890)));
  const auto result = test::run_task(write_env_proxy_config(t.ctx, false, 0));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->message, "已移除永久环境代理设置。");
  EXPECT_FALSE(result->state.enabled);
  EXPECT_EQ(result->state.port, 7890);
  EXPECT_EQ(result->state.message, "未设置永久环境代理。");
  EXPECT_FALSE(std::filesystem::exists(plist()));
}

TEST_F(ProxyCommands, EnablingPortZeroTouchesNothing) {
  const auto result = test::run_task(write_env_proxy_config(t.ctx, true, 0));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"proxy_port_invalid", "代理端口不符合预期。", std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(t.home.codex_home()));
  EXPECT_TRUE(bin.calls("launchctl").empty());
}

TEST_F(ProxyCommands, AnUnreadableEnvironmentFileFailsBeforeAnythingChanges) {
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"not UTF-8", [&] { test::write_file(env_path(), "A=\xff\xfe\nHTTP_PROXY=x\n"); }},
      {"a directory", [&] { std::filesystem::create_directories(env_path()); }},
  };
  for (const auto& [label, make] : cases) {
    std::filesystem::remove_all(t.home.codex_home());
    make();
    const std::string before = test::read_file(env_path());

    const auto written = test::run_task(write_env_proxy_config(t.ctx, true, 7890));
    ASSERT_FALSE(written) << label;
    EXPECT_EQ(written.error().code(), "file_error") << label;
    const auto read = read_env_proxy_config(t.ctx);
    ASSERT_FALSE(read) << label;
    EXPECT_EQ(read.error().code(), "file_error") << label;

    EXPECT_EQ(test::read_file(env_path()), before) << label;
    EXPECT_TRUE(bin.calls("launchctl").empty()) << label;
    EXPECT_FALSE(std::filesystem::exists(plist())) << label;
  }
}

TEST_F(ProxyCommands, AnEnvironmentFileBehindASymbolicLinkIsRead) {
  const std::filesystem::path target = root.path() / "shared.env";
  test::write_file(target, "HTTPS_PROXY=http://127.0.0.1:8118\n");
  std::filesystem::create_directories(t.home.codex_home());
  std::filesystem::create_symlink(target, env_path());

  const auto state = read_env_proxy_config(t.ctx);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->port, 8118);
  EXPECT_EQ(state->variables[1].value, "http://127.0.0.1:8118");
}

TEST_F(ProxyCommands, SecondVariableFailingLeavesTheFileWrittenAndTheLaunchAgentUntouched) {
  install_launchctl("[ \"$2\" = HTTPS_PROXY ]");
  const auto result = test::run_task(write_env_proxy_config(t.ctx, true, 7890));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"proxy_env_failed", "当前用户环境代理没有同步成功。", "HTTPS_PROXY"}));
  EXPECT_EQ(test::read_file(env_path()), kBlock7890);
  EXPECT_EQ(bin.calls("launchctl"),
            (FakeBin::Calls{{"setenv", "HTTP_PROXY", "http://127.0.0.1:7890"},
                            {"setenv", "HTTPS_PROXY", "http://127.0.0.1:7890"}}));
  EXPECT_FALSE(std::filesystem::exists(plist()));
}

TEST_F(ProxyCommands, AProxyInheritedByTheProcessIsReportedWhenTheFileLacksIt) {
  test::ScopedEnv inherited("https_proxy", "http://127.0.0.1:7890");
  test::write_file(env_path(), "# nothing here\n");
  const auto state = read_env_proxy_config(t.ctx);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->enabled);
  EXPECT_EQ(state->variables[4].value, "http://127.0.0.1:7890");
  EXPECT_TRUE(state->variables[4].present);
  EXPECT_FALSE(state->variables[0].present);

  // Removing cannot change the running process: the inherited value stays.
  const auto removed = test::run_task(write_env_proxy_config(t.ctx, false, 0));
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->state.enabled);
}

TEST_F(ProxyCommands, NoHomeDirectoryIsReportedAsSuch) {
  t.ctx.home_dir = [] { return std::optional<std::filesystem::path>(); };
  const UiError expected{"home_dir_missing", "无法读取当前用户主目录。", std::nullopt};
  EXPECT_EQ(read_env_proxy_config(t.ctx).error().to_ui(), expected);
  EXPECT_EQ(test::run_task(write_env_proxy_config(t.ctx, true, 7890)).error().to_ui(), expected);
}

// The Linux forms at the command level: a fake systemctl first in PATH.
TEST(ProxyCommandsLinux, WritesTheEnvironmentDFileAndNothingUnderLibrary) {
  ClearedProxyEnvironment cleared;
  test::TempDir root("cxa-proxy-linux");
  FakeBin bin(root.path() / "bin");
  bin.add("systemctl");
  const char* path = std::getenv("PATH");
  test::ScopedEnv fake_path("PATH", bin.dir().string() + ":" + (path ? path : "/usr/bin:/bin"));
  test::TestContext t("https://127.0.0.1:1");

  ASSERT_TRUE(test::run_task(write_env_proxy_config(t.ctx, true, 7890)));
  EXPECT_EQ(test::read_file(t.home.codex_home() / ".env"), kBlock7890);
  EXPECT_EQ(test::read_file(t.home.config_home() / "environment.d/bond.brelk.codex-proxy-env.conf"),
            platform::environment_d_conf(7890));
  EXPECT_EQ(bin.calls("systemctl").size(), 7u);
  EXPECT_FALSE(std::filesystem::exists(t.home.home() / "Library"));

  ASSERT_TRUE(test::run_task(write_env_proxy_config(t.ctx, false, 0)));
  EXPECT_FALSE(std::filesystem::exists(t.home.config_home() /
                                       "environment.d/bond.brelk.codex-proxy-env.conf"));
  EXPECT_FALSE(std::filesystem::exists(t.home.home() / "Library"));
}

}  // namespace
}  // namespace cxa::proxy
