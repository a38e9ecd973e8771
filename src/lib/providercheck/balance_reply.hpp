#pragma once

// The balance of a provider line, read from what its balance endpoint
// answers. Pure; the requests are in balance.hpp.
//
// DeepSeek (GET /user/balance) reports one entry per currency with its
// amounts as decimal text; they are kept to 2 places. A NewAPI relay (GET
// /api/usage/token) reports the token's quota as integers; with the relay's
// quota_per_unit (quota for one US dollar) they become money to 6 places, in
// the currency the relay displays (US dollars; yuan or its custom currency
// through its exchange rate), and without it (or when the relay displays
// tokens) they stay raw quota under the currency "TOKENS".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa::providercheck {

inline constexpr int kDeepSeekPlaces = 2;
inline constexpr int kQuotaMoneyPlaces = 6;

struct CurrencyBalance {
  std::string currency;
  std::string total;
  std::optional<std::string> granted;    // DeepSeek only
  std::optional<std::string> topped_up;  // DeepSeek only
  std::string available;
};

void to_json(Json& out, const CurrencyBalance& value);

// `currency`, `available` and `total` repeat the first entry of
// `currencies`; all three are null when there is none (an unlimited token,
// an account without balance entries).
struct BalanceResult {
  std::string provider;
  std::optional<std::string> currency;
  std::optional<std::string> available;
  std::optional<std::string> total;
  bool unlimited = false;
  std::string as_of;
  std::vector<CurrencyBalance> currencies;
};

void to_json(Json& out, const BalanceResult& value);

// From DeepSeek's reply: per currency the total, granted and topped-up
// balances; `available` is the total while `is_available` is true and 0.00
// when DeepSeek says the balance cannot pay for calls. A reply of another
// form is a Json error.
Result<BalanceResult> deepseek_balance(const Json& reply);

// How the relay turns quota into money, from its /api/status: quota for one
// US dollar, the currency it displays ("USD", "CNY", "CUSTOM" or "TOKENS"),
// and the exchange rates as the decimal text of the status's numbers.
struct QuotaUnit {
  std::optional<std::uint64_t> quota_per_unit = std::nullopt;
  std::optional<std::string> display_type = std::nullopt;
  std::optional<std::string> usd_exchange_rate = std::nullopt;     // yuan per dollar, for "CNY"
  std::optional<std::string> custom_exchange_rate = std::nullopt;  // custom units per dollar
  std::optional<std::string> custom_symbol = std::nullopt;         // the custom currency's name
};

// The quota unit a relay's /api/status reply states.
QuotaUnit quota_unit_from_status(const Json& status);

// From a NewAPI /api/usage/token reply: the token's total_granted and
// total_available, or `unlimited` without amounts. A reply whose success
// flag is false, or without data, is the error balance_unavailable with the
// relay's message (`credential` masked in it); a reply of another form is a
// Json error.
Result<BalanceResult> newapi_balance(const Json& reply, const QuotaUnit& unit,
                                     std::string_view credential = {});

}  // namespace cxa::providercheck
