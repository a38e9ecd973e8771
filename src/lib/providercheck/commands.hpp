#pragma once

// Command entry points of this folder, bound to their JSON keys by the
// command table (app/command_table.cpp). Both run on the worker pool.

#include "core/async.hpp"
#include "core/result.hpp"
#include "providercheck/balance_reply.hpp"
#include "providercheck/connection_test.hpp"
#include "runtime/context.hpp"

namespace cxa::providercheck {

Task<Result<ConnectionTestResult>> test_provider_connection(Context& ctx);
Task<Result<BalanceResult>> get_provider_balance(Context& ctx);

}  // namespace cxa::providercheck
