#pragma once

// The permanent proxy as the page sees it, derived afresh on every read from
// the environment file and, for variables the file does not set, from this
// process's own environment.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::proxy {

struct EnvProxyVariable {
  std::string name;
  std::optional<std::string> value;
  bool present = false;
};

struct EnvProxyState {
  std::string env_path;
  bool enabled = false;
  std::uint16_t port = 7890;
  std::string proxy_url;
  std::vector<EnvProxyVariable> variables;
  std::string message;
};

CXA_JSON_ANSWER_DECLARE(EnvProxyVariable);
CXA_JSON_ANSWER_DECLARE(EnvProxyState);

inline constexpr std::uint16_t kDefaultProxyPort = 7890;

// One variable of the process environment; none when unset or not UTF-8.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The state for an environment file at `env_path` holding `text`.
EnvProxyState derive_env_proxy_state(const std::filesystem::path& env_path, std::string_view text,
                                     const EnvLookup& process_env);

// The process's own environment, as EnvLookup.
std::optional<std::string> process_env_variable(std::string_view name);

}  // namespace cxa::proxy
