// The environment proxy end to end through the developer tool, with the macOS
// forms and a recording fake launchctl in a temporary home.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_programs.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

// The order matters: the expected launchctl calls are built by walking this array, and the reading
// test expects HTTPS_PROXY at index 1. Both spellings are listed because environment names are
// case-sensitive.
const char* const kProxyNames[] = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                                   "http_proxy", "https_proxy", "all_proxy"};

// Gives every proxy name no value, so a proxy set on the machine that runs the tests can't leak
// into the tool and change the state it reports.
EnvChanges without_proxies() {
  EnvChanges changes;
  for (const char* name : kProxyNames) changes.emplace_back(name, std::nullopt);
  return changes;
}

// Compared byte for byte, so the heading, the order of the names and the final newline all count.
const std::string kEnvFile7890 =
    "# Codex network proxy\n"
    "HTTP_PROXY=http://127.0.0.1:7890\n"
    "HTTPS_PROXY=http://127.0.0.1:7890\n"
    "ALL_PROXY=http://127.0.0.1:7890\n"
    "http_proxy=http://127.0.0.1:7890\n"
    "https_proxy=http://127.0.0.1:7890\n"
    "all_proxy=http://127.0.0.1:7890\n";

// Also compared byte for byte. The six commands form one shell argument joined by "; ", with no
// separator after the last, and RunAtLoad makes launchd run them when the agent is loaded.
const std::string kPlist7890 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "  <key>Label</key>\n"
    "  <string>bond.brelk.codex-proxy-env</string>\n"
    "  <key>ProgramArguments</key>\n"
    "  <array>\n"
    "    <string>/bin/sh</string>\n"
    "    <string>-lc</string>\n"
    "    <string>/bin/launchctl setenv HTTP_PROXY http://127.0.0.1:7890; "
    "/bin/launchctl setenv HTTPS_PROXY http://127.0.0.1:7890; "
    "/bin/launchctl setenv ALL_PROXY http://127.0.0.1:7890; "
    "/bin/launchctl setenv http_proxy http://127.0.0.1:7890; "
    "/bin/launchctl setenv https_proxy http://127.0.0.1:7890; "
    "/bin/launchctl setenv all_proxy http://127.0.0.1:7890</string>\n"
    "  </array>\n"
    "  <key>RunAtLoad</key>\n"
    "  <true/>\n"
    "</dict>\n"
    "</plist>\n";

// Both writes share one home, because the removal has to act on the files that enabling left
// behind.
TEST(ProxyDevTool, EnablingThenRemovingWritesAndClearsEveryPlace) {
  TempHome home;
  // The tool is pointed at this directory with --platform-bin, so its calls land in the recorder,
  // while the plist still names the real launchctl by its full path.
  FakeBin fakes(home.root() / "fakes");
  fakes.add("launchctl");
  const std::string platform_bin = fakes.dir().string();
  const std::filesystem::path env_file = home.codex_home() / ".env";
  const std::filesystem::path plist =
      home.home() / "Library/LaunchAgents/bond.brelk.codex-proxy-env.plist";

  const DevToolRun enabled =
      run_dev_tool({"--platform-bin", platform_bin, "invoke", "write_env_proxy_config",
                    R"({"enabled":true,"port":7890})"},
                   without_proxies());
  ASSERT_EQ(enabled.exit_code, 0) << enabled.out << enabled.err;
  EXPECT_EQ(read_file(env_file), kEnvFile7890);
  EXPECT_EQ(read_file(plist), kPlist7890);
  const Json answer = enabled.answer();
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["state"]["enabled"], true);
  EXPECT_EQ(answer["state"]["port"], 7890);
  EXPECT_EQ(answer["state"]["proxyUrl"], "http://127.0.0.1:7890");
  EXPECT_EQ(answer["state"]["envPath"], env_file.string());

  // Eight calls in a fixed order: six setenv in the order of kProxyNames, then unload before load.
  // The unload is expected even on this first run, when no agent was loaded yet.
  FakeBin::Calls expected;
  for (const char* name : kProxyNames)
    expected.push_back({"setenv", name, "http://127.0.0.1:7890"});
  expected.push_back({"unload", "-w", plist.string()});
  expected.push_back({"load", "-w", plist.string()});
  EXPECT_EQ(fakes.calls("launchctl"), expected);
  // Otherwise the eight calls above would be added to the count checked after the removal.
  fakes.clear_calls();

  const DevToolRun removed =
      run_dev_tool({"--platform-bin", platform_bin, "invoke", "write_env_proxy_config",
                    R"({"enabled":false,"port":0})"},
                   without_proxies());
  ASSERT_EQ(removed.exit_code, 0) << removed.out << removed.err;
  // Removal keeps the file and its heading and drops just the six assignments; the plist, in
  // contrast, is deleted.
  EXPECT_EQ(read_file(env_file), "# Codex network proxy\n");
  EXPECT_FALSE(std::filesystem::exists(plist));
  EXPECT_EQ(removed.answer()["message"], "已移除永久环境代理设置。");
  EXPECT_EQ(removed.answer()["state"]["enabled"], false);
  // Only the number of calls is compared here, not their words.
  EXPECT_EQ(fakes.calls("launchctl").size(), 7u);
}

TEST(ProxyDevTool, RejectedInputNeverReachesTheFiles) {
  TempHome home;
  FakeBin fakes(home.root() / "fakes");
  fakes.add("launchctl");
  const std::string platform_bin = fakes.dir().string();
  // Zero, a port above 65535, a fraction, and a string where a boolean belongs. The last has a
  // usable port, so its refusal must come from "enabled".
  for (const std::string args :
       {R"({"enabled":true,"port":0})", R"({"enabled":true,"port":70000})",
        R"({"enabled":true,"port":78.5})", R"({"enabled":"yes","port":1})"}) {
    const DevToolRun run =
        run_dev_tool({"--platform-bin", platform_bin, "invoke", "write_env_proxy_config", args},
                     without_proxies());
    EXPECT_EQ(run.exit_code, 1) << args;
    // Checks the directory rather than the file, so a tool that created it before validating its
    // input would fail too.
    EXPECT_FALSE(std::filesystem::exists(home.codex_home())) << args;
  }
  EXPECT_TRUE(fakes.calls("launchctl").empty());
}

TEST(ProxyDevTool, ReadingReportsAProxyInheritedFromTheProcessEnvironment) {
  TempHome home;
  // HTTPS_PROXY ends up in the list twice, first without a value and then with one. The test
  // counts on the later entry winning, so the append must come second.
  EnvChanges env = without_proxies();
  env.emplace_back("HTTPS_PROXY", "http://127.0.0.1:7890");
  const DevToolRun run = run_dev_tool({"invoke", "read_env_proxy_config"}, env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json state = run.answer();
  EXPECT_EQ(state["enabled"], true);
  EXPECT_EQ(state["port"], 7890);
  EXPECT_EQ(
      state["variables"][1],
      Json::parse(R"({"name":"HTTPS_PROXY","value":"http://127.0.0.1:7890","present":true})"));
  EXPECT_EQ(state["variables"][0]["present"], false);
  // Reading must leave no trace: the proxy is reported from the environment and not written down.
  EXPECT_FALSE(std::filesystem::exists(home.codex_home() / ".env"));
}

}  // namespace
}  // namespace cxa::test
