#include <gtest/gtest.h>

#include <string>

#include "http/http_client.hpp"
#include "http/network_check.hpp"
#include "http_fixture.hpp"
#include "support/connect_proxy.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace cxa::test {
namespace {

class ProxyTest : public HttpTest {
 protected:
  void SetUp() override { server.route("/file", Reply::text(200, "through")); }
  ConnectProxy proxy;
};

class ProxyVariableTest : public ProxyTest, public testing::WithParamInterface<const char*> {};

TEST_P(ProxyVariableTest, RequestGoesThroughTheNamedProxy) {
  const ScopedEnv variable(GetParam(), proxy.url());
  const auto response = run_task(
      http::fetch(t.ctx.settings, http::Profile::download, http::Request{server.url("/file"), {}}));
  ASSERT_TRUE(response) << response.error().display_text();
  EXPECT_EQ(response->body, "through");
  EXPECT_EQ(proxy.targets(),
            std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
}

INSTANTIATE_TEST_SUITE_P(Variables, ProxyVariableTest,
                         testing::Values("HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"));

TEST_F(ProxyTest, ReachabilityCheckUsesTheProxyToo) {
  const ScopedEnv variable("HTTPS_PROXY", proxy.url());
  const NetworkCheck check = run_task(check_url(t.ctx.settings, "Mirror", server.url("/file")));
  EXPECT_TRUE(check.reachable) << check.message;
  EXPECT_EQ(proxy.targets().size(), 1u);
}

class NoProxyTest : public ProxyTest, public testing::WithParamInterface<const char*> {};

TEST_P(NoProxyTest, ListedHostsConnectDirectly) {
  const ScopedEnv variable("HTTPS_PROXY", proxy.url());
  const ScopedEnv exception(GetParam(), "example.com, 127.0.0.1");
  const auto response = run_task(
      http::fetch(t.ctx.settings, http::Profile::api, http::Request{server.url("/file"), {}}));
  ASSERT_TRUE(response) << response.error().display_text();
  EXPECT_TRUE(proxy.targets().empty());
}

INSTANTIATE_TEST_SUITE_P(Variables, NoProxyTest, testing::Values("NO_PROXY", "no_proxy"));

TEST_F(ProxyTest, HttpProxyVariableDoesNotApplyToHttps) {
  const ScopedEnv variable("HTTP_PROXY", proxy.url());
  const ScopedEnv lower("http_proxy", proxy.url());
  ASSERT_TRUE(run_task(
      http::fetch(t.ctx.settings, http::Profile::api, http::Request{server.url("/file"), {}})));
  EXPECT_TRUE(proxy.targets().empty());
}

TEST_F(ProxyTest, UnreachableProxyIsANetworkError) {
  int closed_port = 0;
  {
    const ConnectProxy gone;
    closed_port = gone.port();
  }
  const ScopedEnv variable("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(closed_port));
  const auto response = run_task(
      http::fetch(t.ctx.settings, http::Profile::api, http::Request{server.url("/file"), {}}));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().code(), "network_error");
  EXPECT_EQ(server.connection_count(), 0u);
}

}  // namespace
}  // namespace cxa::test
