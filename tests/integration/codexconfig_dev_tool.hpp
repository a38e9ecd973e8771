#pragma once

// The fixture of the Codex configuration tests that run the developer tool:
// a temporary home, --settings pointing at a local relay and setup script,
// and a fake system opener. Every run is scanned for the secrets in
// `secrets` (stdout, stderr), and at the end every file of the home but
// config.toml and its backed-up copies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codexconfig_support.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::test::codex_config {

class ConfigDevTool : public ::testing::Test {
 protected:
  HttpsServer server;
  TempHome home;
  ClearedProxyEnv no_proxies;
  FakeBin fakes{home.root() / "fakes"};
  std::filesystem::path settings_file = home.root() / "settings.json";
  std::filesystem::path codex = home.codex_home();
  std::vector<std::string> secrets = {kRelayToken, "sk-deepseek-devtool-0123456789"};

  void SetUp() override {
    serve_relay_and_script(server);
    write_settings_file(settings_file, test_settings(server.base_url()));
    fakes.add("open");
  }

  void TearDown() override {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(files_leaking(home.home(), secret), std::vector<std::filesystem::path>{}) << secret;
    }
  }

  DevToolRun invoke(const std::string& command, const Json& args = Json::object(),
                    const EnvChanges& env = {}) {
    DevToolRun run = run_dev_tool({"--settings", settings_file.string(), "--platform-bin",
                                   fakes.dir().string(), "invoke", command, args.dump()},
                                  env);
    for (const std::string& secret : secrets) {
      EXPECT_EQ(run.out.find(secret), std::string::npos) << command;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << command;
    }
    return run;
  }
};

}  // namespace cxa::test::codex_config
