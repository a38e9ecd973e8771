/*
 * Thin forwarding layer: each command passes its arguments on unchanged and returns the callee's
 * result.
 */
#include "proxy/commands.hpp"

namespace cxa::proxy {

Result<EnvProxyState> read_env_proxy_config(Context& ctx) { return read_env_proxy_state(ctx); }

Result<EnvProxyWriteResult> write_env_proxy_config(Context& ctx, bool enabled, std::uint16_t port) {
  return write_env_proxy(ctx, enabled, port);
}

}  // namespace cxa::proxy
