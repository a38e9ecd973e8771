#include "providercheck/commands.hpp"

#include "providercheck/active_provider.hpp"
#include "providercheck/balance.hpp"

namespace cxa::providercheck {

Result<ConnectionTestResult> test_provider_connection(Context& ctx) {
  const ActiveProvider provider = CXA_TRY(read_active_provider(ctx, process_env_lookup()));
  return test_connection(ctx, provider);
}

Result<BalanceResult> get_provider_balance(Context& ctx) {
  const ActiveProvider provider = CXA_TRY(read_active_provider(ctx, process_env_lookup()));
  return read_balance(ctx, provider);
}

}  // namespace cxa::providercheck
