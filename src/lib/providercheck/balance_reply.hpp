#pragma once

// The balance of a provider line, read from what its balance endpoint
// answers. Pure; the requests are in balance.hpp.
//
// DeepSeek (GET /user/balance) reports one entry per currency with its
// amounts as decimal text (older replies: JSON numbers). A NewAPI relay (GET
// /api/usage/token) reports the token's quota as integers; with the relay's
// quota_per_unit (quota for one US dollar) they become money in the currency
// the relay displays (US dollars; yuan or its custom currency through its
// exchange rate), and without a usable one (or when the relay displays
// tokens) they stay raw quota under the currency "TOKENS", with a sentence
// saying why. Money has 2 places, 4 when it is below 0.01 and not 0.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"

namespace cxa::providercheck {

// An exact decimal text as money: 2 places, or 4 when its magnitude is below
// 0.01 and it is not 0. None for a text round_decimal refuses.
std::optional<std::string> money_text(std::string_view exact);

struct CurrencyBalance {
  std::string currency;
  std::string total;
  std::optional<std::string> granted;    // DeepSeek only
  std::optional<std::string> topped_up;  // DeepSeek only
  std::string available;
};

CXA_JSON_ANSWER_DECLARE(CurrencyBalance);

// `currency`, `available` and `total` repeat the first entry of
// `currencies` with a non-zero available amount, else the first entry; all
// three are null when there is none (an unlimited token, an account without
// balance entries: `unavailable_reason` then says why, unless unlimited).
struct BalanceResult {
  std::string provider;
  std::optional<std::string> currency;
  std::optional<std::string> available;
  std::optional<std::string> total;
  bool unlimited = false;
  std::string as_of;
  std::vector<CurrencyBalance> currencies;
  std::optional<std::string> unavailable_reason;
  std::optional<std::string> quota_note;  // why the amounts are raw quota units
  std::optional<std::string> name;        // NewAPI: the token's name
  std::optional<std::string> used;        // NewAPI: quota used, in the amounts' unit
  std::optional<std::string> expires_at;  // NewAPI: RFC 3339, local; none: never
  bool expired = false;                   // NewAPI: the expiry has passed
  // How the request went: "直连" or "经由代理 127.0.0.1:7890（来自 ~/.codex/.env）".
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::string route{};
};

CXA_JSON_ANSWER_DECLARE(BalanceResult);

// From DeepSeek's reply: per currency the total, granted and topped-up
// balances, each a decimal text or a number; `available` is the total while
// `is_available` is true and 0.00 when DeepSeek says the balance cannot pay
// for calls. An empty list has no amounts and says so. A reply of another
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
  // Why there is no usable quota_per_unit, when the status could not be
  // read at all ("HTTP 503"); a status without one leaves this empty.
  std::optional<std::string> status_problem = std::nullopt;
  // The status's quota_per_unit as sent, when it is a number that is not a
  // positive whole number ("0", "-5").
  std::optional<std::string> unusable_quota_per_unit = std::nullopt;
};

// The quota unit a relay's /api/status reply states.
QuotaUnit quota_unit_from_status(const Json& status);

// From a NewAPI /api/usage/token reply: the token's total_granted and
// total_available, or `unlimited` without amounts; its name, total_used and
// expires_at (seconds since the epoch; 0 or -1: never), expired when that is
// before `now`. A reply whose success flag is false, or without data, is the
// error balance_unavailable with the relay's message (`credential` masked in
// it); a reply of another form is a Json error.
Result<BalanceResult> newapi_balance(const Json& reply, const QuotaUnit& unit,
                                     std::string_view credential = {},
                                     std::chrono::system_clock::time_point now = {});

}  // namespace cxa::providercheck
