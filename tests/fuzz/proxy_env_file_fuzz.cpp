// Feeds arbitrary ".env" texts to the proxy environment file's reader and
// rewriter. Turning the proxy off leaves no proxy assignment of its own to
// read back; turning it on makes all six read back as the loopback address
// unless the user's own spelling of the name comes first.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_require.hpp"
#include "platform/launch_env.hpp"
#include "proxy/env_file.hpp"

using cxa::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto port = static_cast<std::uint16_t>(1 + (data[0] << 8 | data[1]) % 65535);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  for (const std::string_view name : cxa::platform::kProxyVariableNames) {
    if (const auto value = cxa::proxy::find_assignment(text, name)) {
      (void)cxa::proxy::port_of_value(*value);
    }
  }
  const std::string off = cxa::proxy::rewrite_env_file(text, false, port);
  const std::string on = cxa::proxy::rewrite_env_file(text, true, port);
  const std::string url = cxa::platform::loopback_proxy_url(port);
  for (const std::string_view name : cxa::platform::kProxyVariableNames) {
    require(cxa::proxy::find_assignment(on, name) == url ||
            // an earlier line of the user's own may assign the name with
            // white space before "=", which the rewrite keeps and the
            // reader finds first
            cxa::proxy::find_assignment(text, name).has_value());
  }
  for (const std::string_view name : cxa::platform::kProxyVariableNames) {
    require(!cxa::proxy::find_assignment(off, name) ||
            cxa::proxy::find_assignment(text, name).has_value());
  }
  require(off.empty() || off.back() == '\n');
  return 0;
}
