// The proxy panel's look at its port: one connect to 127.0.0.1, a warning
// when nothing accepts it.
#include "proxy/port_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/connect_proxy.hpp"
#include "support/run_task.hpp"
#include "support/socket_util.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

// Takes the check through three outcomes: a port with a listener, one without, and port 0.
TEST(EnvProxyPortCheck, SaysWhetherAnythingListensOnThePort) {
  TestContext t("https://127.0.0.1:9");
  int port = 0;
  const int listener = listen_on_loopback(port);
  // The listener is closed only after this returns; closed earlier, the connect would find nothing
  // to accept it.
  const auto open = run_task(proxy::check_env_proxy_port(t.ctx, static_cast<std::uint16_t>(port)));
  ::close(listener);
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->listening);
  EXPECT_EQ(open->warning, std::nullopt);

  const int dead = ConnectProxy::dead_port();
  const auto closed =
      run_task(proxy::check_env_proxy_port(t.ctx, static_cast<std::uint16_t>(dead)));
  // A silent port still gives a successful result; the finding sits in listening and warning.
  ASSERT_TRUE(closed);
  EXPECT_FALSE(closed->listening);
  EXPECT_EQ(closed->warning, "端口 " + std::to_string(dead) + " 上没有代理在运行");

  // Port 0 gives an error, not a result with a warning.
  const auto zero = run_task(proxy::check_env_proxy_port(t.ctx, 0));
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().to_ui().code, "proxy_port_invalid");
}

TEST(EnvProxyPortCheck, TheWarningNamesThePort) {
  // The finding is passed in, so the wording is tested without a connect.
  EXPECT_EQ(proxy::port_check_of(7890, false).warning, "端口 7890 上没有代理在运行");
  EXPECT_EQ(proxy::port_check_of(7890, true).warning, std::nullopt);
}

}  // namespace
}  // namespace cxa::test
