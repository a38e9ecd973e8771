#pragma once

// The balance of the active provider line: the DeepSeek line asks DeepSeek's
// /user/balance, the NewAPI line the relay's /api/usage/token; any other
// line has no balance to ask for (balance_unsupported).

#include "core/async.hpp"
#include "core/result.hpp"
#include "providercheck/active_provider.hpp"
#include "providercheck/balance_reply.hpp"
#include "runtime/context.hpp"

namespace cxa::providercheck {

enum class BalanceLine { deepseek, newapi, none };

// The DeepSeek line is the provider "deepseek" on the DeepSeek API base
// URL's origin, the NewAPI line the provider "newapi" on the relay's origin,
// as the configuration writers name them. A line of that name elsewhere is
// not asked: its credential is not DeepSeek's or the relay's.
BalanceLine balance_line(const Settings& settings, const ActiveProvider& provider);

Task<Result<BalanceResult>> read_balance(const Context& ctx, ActiveProvider provider);

}  // namespace cxa::providercheck
