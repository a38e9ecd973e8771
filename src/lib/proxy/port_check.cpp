/*
 * Tests whether something listens on a loopback port by opening a TCP connection and closing it
 * again without sending anything. A timer on the same executor bounds the attempt, and the outcome
 * becomes an answer whose warning is set only when nothing accepted.
 */
#include "proxy/port_check.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace cxa::proxy {

CXA_JSON_ANSWER(EnvProxyPortCheck, port, listening, warning)

EnvProxyPortCheck port_check_of(std::uint16_t port, bool listening) {
  EnvProxyPortCheck check{.port = port, .listening = listening, .warning = std::nullopt};
  if (!listening) check.warning = "端口 " + std::to_string(port) + " 上没有代理在运行";
  return check;
}

Task<bool> accepts_connections(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  asio::steady_timer limit_timer(executor);
  limit_timer.expires_after(limit);
  // Past the limit the connect is cancelled; a cancelled wait touches nothing.
  limit_timer.async_wait([&socket](const std::error_code& error) {
    if (error) return;
    std::error_code ignored;
    // Cancelling makes the pending connect finish with an error, so a timeout reads as not
    // listening.
    socket.cancel(ignored);
  });
  std::error_code error;
  co_await socket.async_connect({asio::ip::address_v4::loopback(), port},
                                asio::redirect_error(asio::use_awaitable, error));
  limit_timer.cancel();
  std::error_code ignored;
  socket.close(ignored);
  co_return !error;
}

Task<Result<EnvProxyPortCheck>> check_env_proxy_port(Context& /*ctx*/, std::uint16_t port) {
  // Port 0 names no port one could connect to, so it is rejected before any socket is opened.
  if (port == 0) co_return fail(AppError::user("proxy_port_invalid", "代理端口不符合预期。"));
  const bool listening = co_await accepts_connections(port, kPortCheckLimit);
  co_return port_check_of(port, listening);
}

}  // namespace cxa::proxy
