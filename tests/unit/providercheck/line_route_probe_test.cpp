// The live test and the balance take the path Codex takes to the line: the
// proxy of the Codex home's .env or of the environment, NO_PROXY honoured;
// they say which path they took, and a proxy that fails is the diagnosis.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "probe_fixture.hpp"
#include "providercheck/commands.hpp"
#include "support/connect_proxy.hpp"
#include "support/fake_responses.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/test_ca.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

const char* const kDeepSeekBalance =
    R"({"is_available": true, "balance_infos": [{"currency": "CNY", "total_balance": "10.00",)"
    R"("granted_balance": "0.00", "topped_up_balance": "10.00"}]})";

// A test chooses only the active line and the proxy settings; the server's replies are the same
// for all. As t is built from the server's base URL, the server has to be declared first.
class LineRouteProbe : public testing::Test {
 protected:
  HttpsServer server;
  TestContext t{server.base_url()};

  // GoogleTest builds a new fixture for each test, so both routes are set afresh and no request
  // count carries over.
  LineRouteProbe() {
    server.route("/v1/responses", Reply{.headers = {{"Content-Type", "text/event-stream"}},
                                        .body = responses_event_stream("pong"),
                                        .framing = Reply::Framing::chunked});
    server.route("/user/balance", Reply::text(200, kDeepSeekBalance));
  }

  // Opening the file empties it, so a call replaces all earlier settings. Variables that must hold
  // together, such as HTTPS_PROXY and NO_PROXY, have to go into one call.
  void env_file(const std::string& text) const {
    std::ofstream(t.home.codex_home() / ".env") << text;
  }

  // The line at a host only a proxy with the alias can reach.
  std::string proxy_only_url(const std::string& path) const {
    // The port is the real server's, because the proxy's alias replaces the host name only.
    return "https://" + std::string(kProxyOnlyHost) + ":" + std::to_string(server.port()) + path;
  }

  // On a command error the test is marked as failed and an empty result is returned, so the caller
  // can go on reading fields without touching a missing value.
  providercheck::ConnectionTestResult probe() {
    const auto result = run_task(providercheck::test_provider_connection(t.ctx));
    EXPECT_TRUE(result) << result.error().to_ui().message;
    return result ? *result : providercheck::ConnectionTestResult{};
  }
};

TEST_F(LineRouteProbe, ADirectLineSaysSo) {
  write_active_line(t.home, "relay", server.url("/v1"));
  const auto result = probe();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.route, "直连");
}

TEST_F(LineRouteProbe, ALineReachableOnlyThroughTheEnvFilesProxyWorks) {
  ConnectProxy proxy(ConnectProxy::Mode::tunnel, {{std::string(kProxyOnlyHost), "127.0.0.1"}});
  // Without this entry the command would refuse the host before it tried any proxy.
  t.ctx.settings.allowed_hosts.emplace_back(kProxyOnlyHost);
  write_active_line(t.home, "relay", proxy_only_url("/v1"));
  env_file("HTTPS_PROXY=" + proxy.url() + "\n");
  const auto result = probe();
  EXPECT_TRUE(result.ok) << (result.diagnosis ? result.diagnosis->code : "");
  EXPECT_EQ(result.route,
            "经由代理 127.0.0.1:" + std::to_string(proxy.port()) + "（来自 ~/.codex/.env）");
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{std::string(kProxyOnlyHost) + ":" +
                                                      std::to_string(server.port())});
}

TEST_F(LineRouteProbe, AProxyInTheEnvironmentOnlyIsTakenAndNamed) {
  ConnectProxy proxy;
  // Has to stay in scope until probe() has returned, as the variable is the only place that names
  // the proxy here.
  const ScopedEnv https_proxy("https_proxy", proxy.url());
  write_active_line(t.home, "relay", server.url("/v1"));
  const auto result = probe();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.route,
            "经由代理 127.0.0.1:" + std::to_string(proxy.port()) + "（来自环境变量）");
  EXPECT_EQ(proxy.targets().size(), 1U);
}

TEST_F(LineRouteProbe, NoProxyExemptsTheLineFromADeadProxy) {
  write_active_line(t.home, "relay", server.url("/v1"));
  // The proxy is dead, so a probe that ignored NO_PROXY would end in a diagnosis and not in ok.
  env_file("HTTPS_PROXY=" + ConnectProxy::dead_url() + "\nNO_PROXY=localhost,127.0.0.1\n");
  const auto result = probe();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.route, "直连");
}

TEST_F(LineRouteProbe, EachProxyFaultIsItsOwnDiagnosisNeverOkNorUnreachable) {
  ConnectProxy refusing(ConnectProxy::Mode::refuse_tunnel);
  ConnectProxy asking(ConnectProxy::Mode::ask_credentials);
  const int dead = ConnectProxy::dead_port();
  // words is only a piece of the message, so the wording around it may change without failing the
  // row.
  struct Case {
    std::string proxy;
    std::string code;
    std::string words;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(dead), "proxy_unreachable",
       "代理 127.0.0.1:" + std::to_string(dead) + " 没有响应：请打开代理软件，或移除环境代理。"},
      {refusing.url(), "proxy_refused", "HTTP 502"},
      {asking.url(), "proxy_auth_required", "HTTP 407"},
  };
  write_active_line(t.home, "relay", server.url("/v1"));
  // The line stays the same and only .env is rewritten, so each diagnosis comes from the proxy of
  // that row, read anew by the probe.
  for (const Case& c : cases) {
    env_file("HTTPS_PROXY=" + c.proxy + "\n");
    const auto result = probe();
    EXPECT_FALSE(result.ok) << c.code;
    ASSERT_TRUE(result.diagnosis) << c.code;
    EXPECT_EQ(result.diagnosis->code, c.code);
    EXPECT_NE(result.diagnosis->message.find(c.words), std::string::npos)
        << result.diagnosis->message;
  }
  // One tunnel request for each proxy: a refusal is not tried again.
  EXPECT_EQ(refusing.targets().size(), 1U);
  EXPECT_EQ(asking.targets().size(), 1U);
}

TEST_F(LineRouteProbe, TheBalanceTakesTheLinesPathAndNamesADeadProxy) {
  // The balance is asked of the service's own address from the settings, so this line has to point
  // there and not at the /v1 route.
  write_active_line(t.home, "deepseek", t.ctx.settings.deepseek_api_base_url);
  ConnectProxy proxy;
  env_file("HTTPS_PROXY=" + proxy.url() + "\n");
  const auto balance = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_TRUE(balance) << balance.error().to_ui().message;
  EXPECT_EQ(balance->route,
            "经由代理 127.0.0.1:" + std::to_string(proxy.port()) + "（来自 ~/.codex/.env）");
  EXPECT_EQ(proxy.targets().size(), 1U);

  env_file("HTTPS_PROXY=" + ConnectProxy::dead_url() + "\n");
  // The same fault that probe() reports as a diagnosis inside a result is an error of the command
  // here, so the code is read from error().
  const auto dead = run_task(providercheck::get_provider_balance(t.ctx));
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error().to_ui().code, "proxy_unreachable");
}

}  // namespace
}  // namespace cxa::test
