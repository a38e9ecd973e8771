#pragma once

// Setting or removing the permanent proxy: the environment file first, then
// the user's launch environment and login item, then the state read back.

#include <cstdint>
#include <string>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "proxy/env_proxy_state.hpp"
#include "runtime/context.hpp"

namespace cxa::proxy {

struct EnvProxyWriteResult {
  bool ok = true;
  std::string message;
  EnvProxyState state;
};

CXA_JSON_ANSWER_DECLARE(EnvProxyWriteResult);

// Brings the launch environment and its login item to the requested state
// with the platform's forms, awaiting the programs on the calling coroutine's
// loop.
Task<Result<void>> apply_user_proxy_env(const Context& ctx, bool enabled, std::uint16_t port);

}  // namespace cxa::proxy
