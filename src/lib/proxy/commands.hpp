#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (core/command_table.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::proxy {

Result<Json> read_env_proxy_config(Context& ctx);
Result<Json> write_env_proxy_config(Context& ctx, bool enabled, std::uint16_t port);

}  // namespace cxa::proxy
