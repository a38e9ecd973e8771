/*
 * Reads the active line on the worker pool, then moves it into the live test or the balance
 * reading. When it cannot be read, that error is the command's answer and the check is not
 * started; otherwise the check's own result is passed on unchanged.
 */
#include "providercheck/commands.hpp"

#include "providercheck/active_provider.hpp"
#include "providercheck/balance.hpp"

namespace cxa::providercheck {

// Reading the active line is file reading and TOML parsing: on the pool.
Task<Result<ConnectionTestResult>> test_provider_connection(Context& ctx) {
  Result<ActiveProvider> provider =
      co_await on_pool(ctx.pool, [&] { return read_active_provider(ctx, process_env_lookup()); });
  if (!provider) co_return fail(std::move(provider).error());
  auto running = test_connection(ctx, std::move(*provider));
  co_return co_await std::move(running);
}

Task<Result<BalanceResult>> get_provider_balance(Context& ctx) {
  Result<ActiveProvider> provider =
      co_await on_pool(ctx.pool, [&] { return read_active_provider(ctx, process_env_lookup()); });
  if (!provider) co_return fail(std::move(provider).error());
  auto running = read_balance(ctx, std::move(*provider));
  co_return co_await std::move(running);
}

}  // namespace cxa::providercheck
