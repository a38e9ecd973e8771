// System status and the package catalogue end to end through the developer
// tool: the macOS forms with fake sw_vers, zsh and codex, a temporary home,
// and the five services on a local HTTPS server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/identity.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;

// Asks the developer tool, run for the macos-arm64 target, for the system status and the package
// catalogue, and checks the answers against a machine made of fakes. The fixture's constructor
// serves the service paths, writes a settings file that points at the local server and installs
// the fake programs; invoke() hands those paths to the tool. The home is declared before the fakes
// and the settings path because their initialisers read its root. A test may rewrite the settings
// file before it calls invoke().
struct DevToolMac {
  HttpsServer server;
  TempHome home;
  ClearedProxyEnv no_proxies;
  FakeBin fakes{home.root() / "fakes"};
  fs::path settings_file = home.root() / "settings.json";
  fs::path codex;

  DevToolMac() {
    // The status test expects its network checks to succeed, so the paths they reach have to
    // answer 200.
    for (const char* path :
         {"/", "/api-docs/codex-deepseek-setup.sh", "/api/status", "/latest/mac-arm64"}) {
      server.route(path, Reply::text(200, "ok"));
    }
    write_settings_file(settings_file, test_settings(server.base_url()));
    fakes.add("sw_vers", {.out = "14.5\n"});
    // Codex is placed outside the directory given as --platform-bin, so the tool learns of it from
    // the path the fake zsh prints. It has to be added first, because that output is its path.
    codex = FakeBin(home.root() / "npm/bin").add("codex", {.out = "codex-cli 0.46.0\n"});
    fakes.add("zsh", {.out = codex.string() + "\n"});
  }

  DevToolRun invoke(const std::string& command) const {
    return run_dev_tool({"--target", "macos-arm64", "--platform-bin", fakes.dir().string(),
                         "--settings", settings_file.string(), "invoke", command});
  }
};

// Returns the keys in the order the object holds them. The expected lists are not alphabetical, so
// the comparison relies on Json keeping insertion order and fails if a field moves.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(InspectDevTool, SystemStatusAnswersTheMacPicture) {
  DevToolMac mac;
  const DevToolRun run = mac.invoke("get_system_status");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json status = run.answer();

  EXPECT_EQ(keys_of(status),
            (std::vector<std::string>{"osName", "osVersion", "arch", "supported", "supportMessage",
                                      "downloadsDir", "codexInstalled", "codexPath", "codexVersion",
                                      "configDir", "configWritable", "networkChecks"}));
  EXPECT_EQ(status["osName"], "macOS");
  EXPECT_EQ(status["osVersion"], "14.5");
  EXPECT_EQ(status["arch"], "aarch64");
  EXPECT_EQ(status["supported"], true);
  EXPECT_EQ(status["supportMessage"], "当前系统在首版支持范围内。");
  const fs::path app_data =
      mac.home.home() / "Library/Application Support" / std::string(kAppIdentifier);
  // Pins the parent directory and leaves the last path component open. The directory itself has to
  // exist once the status has been answered.
  EXPECT_EQ(fs::path(status["downloadsDir"].get<std::string>()).parent_path(), app_data);
  EXPECT_TRUE(fs::is_directory(status["downloadsDir"].get<std::string>()));
  EXPECT_EQ(status["codexInstalled"], true);
  EXPECT_EQ(status["codexPath"], mac.codex.string());
  EXPECT_EQ(status["codexVersion"], "codex-cli 0.46.0");
  EXPECT_EQ(status["configDir"], mac.home.codex_home().string());
  EXPECT_EQ(status["configWritable"], true);

  ASSERT_EQ(status["networkChecks"].size(), 5u);
  for (const Json& check : status["networkChecks"]) {
    EXPECT_EQ(keys_of(check), (std::vector<std::string>{"name", "url", "reachable", "message"}));
    EXPECT_EQ(check["reachable"], true) << check.dump();
  }
  // Each inner list holds the arguments of one call, so these lines also prove that each program
  // ran exactly once. With -l zsh starts as a login shell and reads the user's login profile,
  // where PATH may be extended.
  EXPECT_EQ(mac.fakes.calls("sw_vers"), (FakeBin::Calls{{"-productVersion"}}));
  EXPECT_EQ(mac.fakes.calls("zsh"), (FakeBin::Calls{{"-lc", "command -v codex"}}));
}

TEST(InspectDevTool, InstallPackagesListsTheTwoRows) {
  DevToolMac mac;
  const DevToolRun run = mac.invoke("get_install_packages");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json rows = run.answer();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "codex-mac-arm64");
  EXPECT_EQ(rows[0]["url"], mac.server.url("/latest/mac-arm64"));
  // The host is given without the server's port.
  EXPECT_EQ(rows[0]["sourceHost"], "127.0.0.1");
  EXPECT_EQ(rows[0]["installed"], true);
  EXPECT_EQ(rows[0]["selectedByDefault"], false);
  EXPECT_EQ(rows[1]["id"], "flclash-mac-arm64");
  // The address ends in an extra -3acab87e that the name for the saved file leaves out.
  EXPECT_EQ(rows[1]["url"], mac.server.url("/assets/FlClash-0.8.94-macos-arm64-3acab87e.dmg"));
  EXPECT_EQ(rows[1]["fileName"], "FlClash-0.8.94-macos-arm64.dmg");
  EXPECT_EQ(mac.server.request_count(), 0u) << "the catalogue contacts nothing";
}

TEST(InspectDevTool, CatalogueWithAPlainHttpMirrorFailsAsAWhole) {
  DevToolMac mac;
  Settings settings = test_settings(mac.server.base_url());
  settings.codex_package_mirror_url = "http://127.0.0.1/latest/mac-arm64";
  // Replaces the settings the constructor wrote; invoke() passes the same path, so the tool reads
  // these.
  write_settings_file(mac.settings_file, settings);

  const DevToolRun run = mac.invoke("get_install_packages");
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  // One bad address turns the whole answer into an error: the FlClash row, whose address is
  // unchanged, is not returned either.
  EXPECT_EQ(run.answer(), (Json{{"code", "https_required"},
                                {"message", "服务地址必须使用 HTTPS。"},
                                {"detail", nullptr}}));
}

}  // namespace
}  // namespace cxa::test
