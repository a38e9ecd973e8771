/*
 * Builds the proxy state in one pass from the file text and a lookup into the process environment.
 * The variables are collected first, the port is taken from them, the loopback URL is made from
 * that port, and enabled is then judged against that URL, so the steps depend on this order. The
 * lookup is a parameter, which lets the derivation run without touching the real environment.
 */
#include "proxy/env_proxy_state.hpp"

#include <cstdlib>

#include "codexconfig/codex_paths.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "platform/launch_env.hpp"
#include "proxy/commands.hpp"
#include "proxy/env_file.hpp"
#include "proxy/env_file_io.hpp"

namespace cxa::proxy {

CXA_JSON_ANSWER(EnvProxyVariable, name, value, present)

CXA_JSON_ANSWER(EnvProxyState, env_path, enabled, port, proxy_url, variables, message)

EnvProxyState derive_env_proxy_state(const std::filesystem::path& env_path, std::string_view text,
                                     const EnvLookup& process_env) {
  EnvProxyState state;
  state.env_path = display_path(env_path);
  for (const std::string_view name : platform::kProxyVariableNames) {
    std::optional<std::string> value = find_assignment(text, name);
    // The process environment is asked only when the file has no assignment at all; an empty value
    // in the file still wins.
    if (!value) value = process_env(name);
    const bool present = value.has_value();
    state.variables.push_back({std::string(name), std::move(value), present});
  }

  state.port = kDefaultProxyPort;
  for (const EnvProxyVariable& variable : state.variables) {
    if (!variable.value) continue;
    // The first variable in table order with a readable port decides; values without one are
    // passed over, and the default stays if none has any.
    if (const auto port = port_of_value(*variable.value)) {
      state.port = *port;
      break;
    }
  }
  state.proxy_url = platform::loopback_proxy_url(state.port);
  for (const EnvProxyVariable& variable : state.variables) {
    // The whole value must equal the URL: another host on the same port supplies the port but does
    // not count as enabled.
    if (variable.value == state.proxy_url) state.enabled = true;
  }
  state.message = state.enabled ? "已永久设置环境代理端口 " + std::to_string(state.port) + "。"
                                : std::string("未设置永久环境代理。");
  return state;
}

std::optional<std::string> process_env_variable(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

Result<EnvProxyState> read_env_proxy_config(Context& ctx) {
  const auto paths = CXA_TRY(codexconfig::CodexPaths::resolve(ctx));
  const std::string text = CXA_TRY(read_env_file_text(paths.env_path));
  return derive_env_proxy_state(paths.env_path, text, &process_env_variable);
}

}  // namespace cxa::proxy
