// The environment file of the Codex home when it is not a plain file: a link
// into a dotfiles folder, a named pipe, a device.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "proxy/commands.hpp"
#include "support/bounded_child.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::proxy {
namespace {

namespace fs = std::filesystem;

class EnvFileLinks : public ::testing::Test {
 protected:
  EnvFileLinks()
      : bin(root.path() / "bin"),
        t("https://127.0.0.1:1", test::TestContextOptions{.macos_bin_dir = bin.dir()}) {
    bin.add_script("launchctl", "exit 0\n");
  }

  [[nodiscard]] fs::path env_path() const { return t.home.codex_home() / ".env"; }

  test::ClearedProxyEnv cleared;
  test::TempDir root{"cxa-proxy"};
  test::FakeBin bin;
  test::TestContext t;
};

TEST_F(EnvFileLinks, AWriteThroughALinkToTheUsersOwnFileKeepsTheLinkAndNamesTheTarget) {
  const fs::path dotfile = root.path() / "dotfiles" / ".env";
  test::write_file(dotfile, "OPENAI_BASE=x\n");
  fs::create_directories(t.home.codex_home());
  fs::create_symlink(dotfile, env_path());

  const auto result = test::run_task(write_env_proxy_config(t.ctx, true, 7890));

  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_TRUE(fs::is_symlink(env_path()));
  EXPECT_EQ(test::read_file(dotfile).substr(0, 14), "OPENAI_BASE=x\n");
  EXPECT_NE(test::read_file(dotfile).find("HTTPS_PROXY=http://127.0.0.1:7890"), std::string::npos);
  EXPECT_EQ(result->message,
            "已永久设置环境代理端口 7890。新开的 Codex 会使用这个代理。.env "
            "是符号链接，已保留链接并写入它指向的文件：" +
                fs::canonical(dotfile).string() + "。");
}

TEST_F(EnvFileLinks, ALinkToAFolderOrNothingIsRefusedAndNothingIsWritten) {
  const fs::path elsewhere = root.path() / "elsewhere";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {{"a folder", [&] { fs::create_directories(elsewhere); }}, {"nothing", [] {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(t.home.codex_home());
    fs::remove_all(elsewhere);
    c.make();
    fs::create_directories(t.home.codex_home());
    fs::create_symlink(elsewhere, env_path());

    const auto result = test::run_task(write_env_proxy_config(t.ctx, true, 7890));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "link_target_unsafe");
    EXPECT_TRUE(fs::is_symlink(env_path()));
    EXPECT_TRUE(bin.calls("launchctl").empty());
  }
}

TEST_F(EnvFileLinks, ANamedPipeOrADeviceIsRefusedAtOnceByTheRead) {
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(env_path().c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", env_path()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(t.home.codex_home());
    fs::create_directories(t.home.codex_home());
    c.make();
    const auto read = test::run_in_child([&] {
      const auto state = read_env_proxy_config(t.ctx);
      return state ? std::string("read") : std::string(state.error().code());
    });
    ASSERT_TRUE(read.has_value()) << "the read did not return";
    EXPECT_EQ(*read, "not_regular_file");
  }
}

}  // namespace
}  // namespace cxa::proxy
