#pragma once

// Whether anything accepts connections on the proxy port the state names:
// one connect to 127.0.0.1 on the loop, bounded by kPortCheckLimit. A port
// with nothing behind it is a warning beside the state, never a reason to
// refuse a write.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::proxy {

inline constexpr std::chrono::milliseconds kPortCheckLimit{1000};

struct EnvProxyPortCheck {
  std::uint16_t port = 0;
  bool listening = false;
  // "端口 7890 上没有代理在运行" when nothing accepted the connection in time.
  std::optional<std::string> warning;
};

CXA_JSON_ANSWER_DECLARE(EnvProxyPortCheck);

// The answer for `port` given whether a connection was accepted.
EnvProxyPortCheck port_check_of(std::uint16_t port, bool listening);

// Connects to 127.0.0.1:`port` once; true when the connection is accepted
// within `limit`.
Task<bool> accepts_connections(std::uint16_t port, std::chrono::milliseconds limit);

// The command: port 0 is refused (proxy_port_invalid).
Task<Result<EnvProxyPortCheck>> check_env_proxy_port(Context& ctx, std::uint16_t port);

}  // namespace cxa::proxy
