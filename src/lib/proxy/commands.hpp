#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include <cstdint>

#include "core/context.hpp"
#include "core/result.hpp"
#include "proxy/env_proxy_state.hpp"
#include "proxy/env_proxy_write.hpp"

namespace cxa::proxy {

Result<EnvProxyState> read_env_proxy_config(Context& ctx);
Result<EnvProxyWriteResult> write_env_proxy_config(Context& ctx, bool enabled, std::uint16_t port);

}  // namespace cxa::proxy
