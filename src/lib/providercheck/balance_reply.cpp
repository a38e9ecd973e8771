#include "providercheck/balance_reply.hpp"

#include "codexconfig/newapi_reply.hpp"
#include "core/json_answer.hpp"
#include "providercheck/decimal_text.hpp"
#include "providercheck/diagnosis.hpp"

namespace cxa::providercheck {
namespace {

AppError unexpected_reply(const std::string& what) {
  return AppError::json("balance reply: " + what);
}

Result<std::string> amount_at(const Json& entry, const char* key) {
  const Json* value = json_member(entry, key);
  if (value == nullptr || !value->is_string()) {
    return fail(unexpected_reply(std::string("\"") + key + "\" is not a text"));
  }
  auto rounded = round_decimal(value->get<std::string>(), kDeepSeekPlaces);
  if (!rounded) return fail(unexpected_reply(std::string("\"") + key + "\" is not an amount"));
  return *rounded;
}

Result<std::int64_t> quota_at(const Json& data, const char* key) {
  const Json* value = json_member(data, key);
  if (value == nullptr || !value->is_number_integer()) {
    return fail(unexpected_reply(std::string("\"") + key + "\" is not a whole number"));
  }
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) {
    return fail(unexpected_reply(std::string("\"") + key + "\" is too large"));
  }
  return value->get<std::int64_t>();
}

constexpr const char* kRawQuota = "TOKENS";
constexpr const char* kNothingAvailable = "0.00";  // kDeepSeekPlaces places

// The currency quota is shown in, the rate from dollars to it and the
// quota of one dollar; kRawQuota when there is no conversion. A rate that
// cannot be used exactly leaves the amounts in dollars.
struct Money {
  std::string currency;
  std::string rate;
  std::uint64_t quota_per_unit = 0;
};

Money money_of(const QuotaUnit& unit) {
  const std::uint64_t per_unit = unit.quota_per_unit.value_or(0);
  if (per_unit == 0 || unit.display_type == kRawQuota) return {kRawQuota, "", 0};
  const auto usable = [per_unit](const std::string& rate) {
    return !rate.empty() && scale_and_divide(1, rate, per_unit, kQuotaMoneyPlaces).has_value();
  };
  const std::string yuan_rate = unit.usd_exchange_rate.value_or("");
  if (unit.display_type == "CNY" && usable(yuan_rate)) return {"CNY", yuan_rate, per_unit};
  const std::string custom_rate = unit.custom_exchange_rate.value_or("");
  if (unit.display_type == "CUSTOM" && usable(custom_rate)) {
    return {unit.custom_symbol.value_or("CUSTOM"), custom_rate, per_unit};
  }
  return {"USD", "1", per_unit};
}

// A non-negative JSON number as decimal text: integers as they are, other
// numbers in the shortest form that reads back as the same value ("7.3").
std::optional<std::string> number_text(const Json& object, const char* key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  std::string text = value->dump();
  if (text.starts_with('-')) return std::nullopt;
  return text;
}

void take_first_currency(BalanceResult& result) {
  if (result.currencies.empty()) return;
  result.currency = result.currencies.front().currency;
  result.available = result.currencies.front().available;
  result.total = result.currencies.front().total;
}

}  // namespace

CXA_JSON_ANSWER(CurrencyBalance, currency, total, granted, topped_up, available)
CXA_JSON_ANSWER(BalanceResult, provider, currency, available, total, unlimited, as_of, currencies)

Result<BalanceResult> deepseek_balance(const Json& reply) {
  const Json* is_available = json_member(reply, "is_available");
  const Json* infos = json_member(reply, "balance_infos");
  if (is_available == nullptr || !is_available->is_boolean() || infos == nullptr ||
      !infos->is_array()) {
    return fail(unexpected_reply("no is_available flag or balance_infos list"));
  }
  BalanceResult result;
  for (const Json& info : *infos) {
    const Json* currency = json_member(info, "currency");
    if (currency == nullptr || !currency->is_string()) {
      return fail(unexpected_reply("an entry without currency"));
    }
    // Each amount is read before the entry is built: leaving a half-built
    // initialiser through CXA_TRY would skip its members' clean-up.
    auto total = CXA_TRY(amount_at(info, "total_balance"));
    auto granted = CXA_TRY(amount_at(info, "granted_balance"));
    auto topped_up = CXA_TRY(amount_at(info, "topped_up_balance"));
    CurrencyBalance balance{.currency = currency->get<std::string>(),
                            .total = std::move(total),
                            .granted = std::move(granted),
                            .topped_up = std::move(topped_up),
                            .available = {}};
    balance.available = is_available->get<bool>() ? balance.total : std::string(kNothingAvailable);
    result.currencies.push_back(std::move(balance));
  }
  take_first_currency(result);
  return result;
}

QuotaUnit quota_unit_from_status(const Json& status) {
  codexconfig::NewApiStatus fields;
  codexconfig::read_status_fields(status, fields);
  static const Json kNone;
  const Json* data = json_member(status, "data");
  const Json& values = data != nullptr ? *data : kNone;
  const Json* symbol = json_member(values, "custom_currency_symbol");
  return {.quota_per_unit = fields.quota_per_unit,
          .display_type = fields.quota_display_type,
          .usd_exchange_rate = number_text(values, "usd_exchange_rate"),
          .custom_exchange_rate = number_text(values, "custom_currency_exchange_rate"),
          .custom_symbol = symbol != nullptr && symbol->is_string()
                               ? std::optional<std::string>(symbol->get<std::string>())
                               : std::nullopt};
}

Result<BalanceResult> newapi_balance(const Json& reply, const QuotaUnit& unit,
                                     std::string_view credential) {
  const Json* data = json_member(reply, "data");
  const Json* success = json_member(reply, "success");
  const Json* code = json_member(reply, "code");
  const bool refused = (success != nullptr && success->is_boolean() && !success->get<bool>()) ||
                       (code != nullptr && code->is_boolean() && !code->get<bool>());
  if (refused || data == nullptr || !data->is_object()) {
    const Json* message = json_member(reply, "message");
    return fail(AppError::user_maybe_detail(
        "balance_unavailable", "中转服务没有返回令牌额度。",
        message != nullptr && message->is_string()
            ? std::optional<std::string>(short_redacted(message->get<std::string>(), credential))
            : std::nullopt));
  }
  BalanceResult result;
  const Json* unlimited = json_member(*data, "unlimited_quota");
  result.unlimited = unlimited != nullptr && unlimited->is_boolean() && unlimited->get<bool>();
  if (result.unlimited) return result;

  const std::int64_t granted = CXA_TRY(quota_at(*data, "total_granted"));
  const std::int64_t available = CXA_TRY(quota_at(*data, "total_available"));
  const Money money = money_of(unit);
  const auto amount = [&](std::int64_t quota) -> std::optional<std::string> {
    if (money.currency == kRawQuota) return std::to_string(quota);
    return scale_and_divide(quota, money.rate, money.quota_per_unit, kQuotaMoneyPlaces);
  };
  const std::optional<std::string> total_text = amount(granted);
  const std::optional<std::string> available_text = amount(available);
  if (!total_text || !available_text) return fail(unexpected_reply("quota_per_unit out of range"));
  result.currencies.push_back({.currency = money.currency,
                               .total = *total_text,
                               .granted = std::nullopt,
                               .topped_up = std::nullopt,
                               .available = *available_text});
  take_first_currency(result);
  return result;
}

}  // namespace cxa::providercheck
