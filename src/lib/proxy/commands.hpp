#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (app/command_table.cpp).

#include <cstdint>

#include "core/async.hpp"
#include "core/result.hpp"
#include "proxy/env_proxy_state.hpp"
#include "proxy/env_proxy_write.hpp"
#include "proxy/port_check.hpp"
#include "runtime/context.hpp"

namespace cxa::proxy {

// Reads the environment file of the Codex home and derives the state.
Result<EnvProxyState> read_env_proxy_config(Context& ctx);

// The whole write. The first failure ends it and leaves what the earlier
// steps did: the Codex home created, the file rewritten, the launch
// environment partly changed. The files are written on the worker pool and
// the launch environment's programs awaited on the calling coroutine's loop.
Task<Result<EnvProxyWriteResult>> write_env_proxy_config(Context& ctx, bool enabled,
                                                         std::uint16_t port);

}  // namespace cxa::proxy
