#include "proxy/env_proxy_state.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace cxa::proxy {
namespace {

EnvLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

const EnvLookup kNoEnvironment = environment({});

TEST(DeriveEnvProxyState, AnswersEveryFieldInDeclaredOrder) {
  const EnvProxyState state = derive_env_proxy_state(
      "/home/u/.codex/.env", "HTTP_PROXY=http://127.0.0.1:7890\nALL_PROXY=\n", kNoEnvironment);
  const Json expected = Json::parse(R"({
    "envPath": "/home/u/.codex/.env",
    "enabled": true,
    "port": 7890,
    "proxyUrl": "http://127.0.0.1:7890",
    "variables": [
      {"name": "HTTP_PROXY", "value": "http://127.0.0.1:7890", "present": true},
      {"name": "HTTPS_PROXY", "value": null, "present": false},
      {"name": "ALL_PROXY", "value": "", "present": true},
      {"name": "http_proxy", "value": null, "present": false},
      {"name": "https_proxy", "value": null, "present": false},
      {"name": "all_proxy", "value": null, "present": false}
    ],
    "message": "已永久设置环境代理端口 7890。"
  })");
  EXPECT_EQ(Json(state).dump(), expected.dump());
}

struct StateCase {
  std::string label;
  std::string text;
  std::map<std::string, std::string> process_env;
  std::uint16_t port;
  bool enabled;
};

TEST(DeriveEnvProxyState, DetectsThePortFromTheFirstUsableVariable) {
  const StateCase cases[] = {
      {"nothing anywhere", "", {}, 7890, false},
      // The port comes from the first variable, whose own exact URL enables.
      {"first usable value wins",
       "HTTP_PROXY=http://127.0.0.1:8080\nHTTPS_PROXY=http://127.0.0.1:7890\n",
       {},
       8080,
       true},
      {"a value for the default port does not enable another detected port",
       "HTTP_PROXY=http://127.0.0.1:8080/\nHTTPS_PROXY=http://127.0.0.1:7890\n",
       {},
       8080,
       false},
      {"exact match on a later variable enables",
       "HTTP_PROXY=http://127.0.0.1:8080\nhttp_proxy=http://127.0.0.1:8080\n",
       {},
       8080,
       true},
      {"port 0 and 70000 are passed over",
       "HTTP_PROXY=http://127.0.0.1:0\nHTTPS_PROXY=http://127.0.0.1:70000\n"
       "ALL_PROXY=socks5://127.0.0.1:7897\n",
       {},
       7897,
       false},
      {"trailing slash: port read, but not the exact URL",
       "HTTP_PROXY=http://127.0.0.1:7891/\n",
       {},
       7891,
       false},
      {"quoted value with spaces around equals",
       "HTTP_PROXY = 'http://127.0.0.1:8080'\n",
       {},
       8080,
       true},
      {"another host on the same port does not enable",
       "HTTP_PROXY=http://localhost:7890\n",
       {},
       7890,
       false},
      {"process environment fills what the file lacks",
       "",
       {{"https_proxy", "http://127.0.0.1:7892"}},
       7892,
       true},
      {"the file wins over the process environment",
       "HTTP_PROXY=http://127.0.0.1:9000\n",
       {{"HTTP_PROXY", "http://127.0.0.1:7890"}},
       9000,
       true},
      {"an empty file value hides the process value",
       "HTTP_PROXY=\n",
       {{"HTTP_PROXY", "http://127.0.0.1:7893"}},
       7890,
       false},
  };
  for (const StateCase& c : cases) {
    const EnvProxyState state =
        derive_env_proxy_state("/h/.codex/.env", c.text, environment(c.process_env));
    EXPECT_EQ(state.port, c.port) << c.label;
    EXPECT_EQ(state.enabled, c.enabled) << c.label;
    EXPECT_EQ(state.proxy_url, "http://127.0.0.1:" + std::to_string(c.port)) << c.label;
    EXPECT_EQ(state.message, c.enabled ? "已永久设置环境代理端口 " + std::to_string(c.port) + "。"
                                       : "未设置永久环境代理。")
        << c.label;
  }
}

TEST(DeriveEnvProxyState, ReportsAProcessVariableAsPresentWithItsValue) {
  const EnvProxyState state = derive_env_proxy_state(
      "/h/.codex/.env", "", environment({{"ALL_PROXY", "socks5://10.0.0.1:1080"}}));
  ASSERT_EQ(state.variables.size(), 6u);
  EXPECT_EQ(state.variables[2].name, "ALL_PROXY");
  EXPECT_EQ(state.variables[2].value, "socks5://10.0.0.1:1080");
  EXPECT_TRUE(state.variables[2].present);
  EXPECT_FALSE(state.variables[0].present);
  EXPECT_EQ(state.port, 1080);
}

}  // namespace
}  // namespace cxa::proxy
