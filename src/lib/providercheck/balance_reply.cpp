/*
 * Turns the replies of two balance endpoints into one BalanceResult whose amounts are already
 * decimal text. For DeepSeek, each listed amount passes through amount_at and money_text. For the
 * relay, quota_unit_from_status reduces the status reply to a QuotaUnit, and newapi_balance then
 * has money_of choose currency and rate once and converts its quotas with them.
 * take_leading_currency copies one entry into the top fields, so it has to run after the list is
 * filled. A required field of the wrong form fails the balance reply as a whole.
 */
#include "providercheck/balance_reply.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "codexconfig/newapi_reply.hpp"
#include "core/json_answer.hpp"
#include "core/local_time.hpp"
#include "providercheck/decimal_text.hpp"
#include "providercheck/diagnosis.hpp"

namespace cxa::providercheck {
namespace {

// Quota is divided to this many places before money_text rounds it.
constexpr int kExactPlaces = 12;

AppError unexpected_reply(const std::string& what) {
  return AppError::json("balance reply: " + what);
}

// A JSON number as plain decimal text, without an exponent: integers as
// they are, other numbers in the shortest fixed form that reads back as the
// same value (0.00001 → "0.00001").
std::optional<std::string> plain_number(const Json& value) {
  if (value.is_number_integer()) return value.dump();
  if (!value.is_number_float()) return std::nullopt;
  // The longest finite doubles in fixed form take about 330 characters (the smallest magnitudes,
  // with over 300 zeros after the point), so 400 hold each of them.
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          value.get<double>(), std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  return std::string(buffer.data(), end);
}

// Accepts both spellings of an amount, "1.50" and 1.5, and brings them to the same money text. A
// missing key, a null or another type leaves `text` empty and ends in the first error.
Result<std::string> amount_at(const Json& entry, const char* key) {
  const Json* value = json_member(entry, key);
  std::optional<std::string> text;
  if (value != nullptr && value->is_string()) text = value->get<std::string>();
  if (value != nullptr && value->is_number()) text = plain_number(*value);
  if (!text) {
    return fail(unexpected_reply(std::string("\"") + key + "\" is neither a text nor a number"));
  }
  // A string can hold anything, so money_text also serves as the check that it is a decimal.
  auto money = money_text(*text);
  if (!money) return fail(unexpected_reply(std::string("\"") + key + "\" is not an amount"));
  return *money;
}

// Strict on purpose of exactness: 500000.0 is a floating-point number in JSON terms and is refused
// like a text or a missing key.
Result<std::int64_t> quota_at(const Json& data, const char* key) {
  const Json* value = json_member(data, key);
  if (value == nullptr || !value->is_number_integer()) {
    return fail(unexpected_reply(std::string("\"") + key + "\" is not a whole number"));
  }
  // The parser keeps non-negative integers as unsigned; without this check 9223372036854775808
  // would turn negative in the conversion below.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) {
    return fail(unexpected_reply(std::string("\"") + key + "\" is too large"));
  }
  return value->get<std::int64_t>();
}

// Plays two parts: the display type a relay may send and the currency name of unconverted amounts.
// money_of and newapi_balance compare against it, so both uses must stay the same text.
constexpr const char* kRawQuota = "TOKENS";
constexpr const char* kNothingAvailable = "0.00";

// Looks for a digit from 1 to 9 and ignores sign and point, so "-0.00" is zero, and so is an empty
// text; money_text relies on the latter for amounts without a fraction.
bool is_zero(std::string_view amount) {
  return std::ranges::none_of(amount, [](char c) { return c >= '1' && c <= '9'; });
}

// The currency quota is shown in, the rate from dollars to it and the
// quota of one dollar; kRawQuota, with the sentence why, when there is no
// conversion. A rate that cannot be used exactly leaves the amounts in
// dollars.
struct Money {
  std::string currency;
  std::string rate;
  // Stays 0 for raw quota, where nothing may divide by it.
  std::uint64_t quota_per_unit = 0;
  std::optional<std::string> note;
};

// The order of the tests decides which reason is given when several hold: an unreadable status
// comes first, then a ratio that was sent but cannot be used, then the relay's own choice of
// display, and last a missing ratio.
std::string raw_quota_note(const QuotaUnit& unit) {
  constexpr std::string_view kShown = "余额以额度单位显示。";
  if (unit.status_problem) {
    return "中转服务的状态接口没有给出额度换算比例（" + *unit.status_problem + "），" +
           std::string(kShown);
  }
  if (unit.unusable_quota_per_unit) {
    return "中转服务的额度换算比例 quota_per_unit 为 " + *unit.unusable_quota_per_unit +
           "，无法换算成金额，" + std::string(kShown);
  }
  if (unit.display_type == kRawQuota) return "中转服务设置为按额度单位显示，" + std::string(kShown);
  return "中转服务没有提供额度换算比例 quota_per_unit，" + std::string(kShown);
}

Money money_of(const QuotaUnit& unit) {
  // A missing ratio and a ratio of 0 take the same path, which keeps 0 from becoming a divisor.
  const std::uint64_t per_unit = unit.quota_per_unit.value_or(0);
  if (per_unit == 0 || unit.display_type == kRawQuota) {
    return {kRawQuota, "", 0, raw_quota_note(unit)};
  }
  // Tries the rate on a quota of 1 before it is chosen: "7.3" with 500000 per dollar gives
  // 0.0000146, which fits the 12 places. A rate that fails here is passed over, so the amounts
  // fall through to dollars.
  const auto usable = [per_unit](const std::string& rate) {
    return !rate.empty() && scale_and_divide(1, rate, per_unit, kExactPlaces).has_value();
  };
  const std::string yuan_rate = unit.usd_exchange_rate.value_or("");
  if (unit.display_type == "CNY" && usable(yuan_rate)) return {"CNY", yuan_rate, per_unit, {}};
  const std::string custom_rate = unit.custom_exchange_rate.value_or("");
  if (unit.display_type == "CUSTOM" && usable(custom_rate)) {
    return {unit.custom_symbol.value_or("CUSTOM"), custom_rate, per_unit, {}};
  }
  // Reached for "USD", for an absent or unknown display type, and for a currency whose rate is
  // missing or unusable. With rate "1" and 500000 per dollar, a quota of 1000000 is 2 dollars.
  return {"USD", "1", per_unit, {}};
}

// A non-negative JSON number as decimal text: integers as they are, other
// numbers in the shortest form that reads back as the same value ("7.3").
std::optional<std::string> number_text(const Json& object, const char* key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // Unlike plain_number, this may keep an exponent (1e-07); the trial conversion in money_of
  // decides whether such a rate is used.
  std::string text = value->dump();
  if (text.starts_with('-')) return std::nullopt;
  return text;
}

// With CNY at "0.00" followed by USD at "5.00" the top fields show USD; if both are zero they show
// CNY. The list itself keeps its order.
void take_leading_currency(BalanceResult& result) {
  if (result.currencies.empty()) return;
  const auto non_zero = std::ranges::find_if(
      result.currencies, [](const CurrencyBalance& entry) { return !is_zero(entry.available); });
  const CurrencyBalance& lead =
      non_zero != result.currencies.end() ? *non_zero : result.currencies.front();
  result.currency = lead.currency;
  result.available = lead.available;
  result.total = lead.total;
}

}  // namespace

CXA_JSON_ANSWER(CurrencyBalance, currency, total, granted, topped_up, available)
CXA_JSON_ANSWER(BalanceResult, provider, currency, available, total, unlimited, as_of, currencies,
                unavailable_reason, quota_note, name, used, expires_at, expired, route)

std::optional<std::string> money_text(std::string_view exact) {
  // Rounding first also validates: the splitting below sees only texts that round_decimal
  // accepted.
  auto cents = round_decimal(exact, 2);
  if (!cents) return std::nullopt;
  // Below 0.01 in magnitude: nothing but zeros before the second place.
  std::string_view magnitude = exact;
  if (magnitude.starts_with('-')) magnitude.remove_prefix(1);
  const std::size_t point = magnitude.find('.');
  const std::string_view whole = magnitude.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : magnitude.substr(point + 1);
  // "0.0096" has whole part "0" and first places "00", so it gets four places instead of being
  // rounded up to a cent. "0.01" has "01" there and keeps two, and "0.000" has no digit to save
  // and keeps two as well.
  const bool below_a_cent = is_zero(whole) && is_zero(fraction.substr(0, 2));
  if (below_a_cent && !is_zero(fraction)) return round_decimal(exact, 4);
  return cents;
}

// One entry without a currency or with an unreadable amount fails the whole reply, so an account
// is not shown with some of its balances left out.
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
    // Only `available` drops to zero when the flag is false; `total` still shows what the account
    // holds. All entries are then zero, and take_leading_currency picks the first.
    balance.available = is_available->get<bool>() ? balance.total : std::string(kNothingAvailable);
    result.currencies.push_back(std::move(balance));
  }
  if (result.currencies.empty()) {
    result.unavailable_reason =
        "DeepSeek 没有返回任何币种的余额，请在 DeepSeek 控制台查看账户余额。";
  }
  take_leading_currency(result);
  return result;
}

QuotaUnit quota_unit_from_status(const Json& status) {
  codexconfig::NewApiStatus fields;
  codexconfig::read_status_fields(status, fields);
  // Stands in for a missing "data", so the lookups below need no branch of their own.
  static const Json kNone;
  const Json* data = json_member(status, "data");
  const Json& values = data != nullptr ? *data : kNone;
  const Json* symbol = json_member(values, "custom_currency_symbol");
  std::optional<std::uint64_t> per_unit = fields.quota_per_unit;
  // A ratio of 0 counts as none, which lets the next step report it as "0" in the note.
  if (per_unit == 0) per_unit.reset();
  std::optional<std::string> unusable;
  // Only a number that gave no usable ratio is kept, such as -5; a text or a missing key leaves
  // `unusable` empty and leads to another sentence in raw_quota_note.
  if (const Json* sent = json_member(values, "quota_per_unit");
      !per_unit && sent != nullptr && sent->is_number()) {
    unusable = plain_number(*sent);
  }
  return {.quota_per_unit = per_unit,
          .display_type = fields.quota_display_type,
          .usd_exchange_rate = number_text(values, "usd_exchange_rate"),
          .custom_exchange_rate = number_text(values, "custom_currency_exchange_rate"),
          .custom_symbol = symbol != nullptr && symbol->is_string()
                               ? std::optional<std::string>(symbol->get<std::string>())
                               : std::nullopt,
          .status_problem = std::nullopt,
          .unusable_quota_per_unit = std::move(unusable)};
}

Result<BalanceResult> newapi_balance(const Json& reply, const QuotaUnit& unit,
                                     std::string_view credential,
                                     std::chrono::system_clock::time_point now) {
  const Json* data = json_member(reply, "data");
  const Json* success = json_member(reply, "success");
  const Json* code = json_member(reply, "code");
  // Either flag refuses, but only as a boolean false; a numeric code, 0 included, has no say here.
  const bool refused = (success != nullptr && success->is_boolean() && !success->get<bool>()) ||
                       (code != nullptr && code->is_boolean() && !code->get<bool>());
  if (refused || data == nullptr || !data->is_object()) {
    const Json* message = json_member(reply, "message");
    // The relay's message is foreign text that could repeat the token, hence the redaction with
    // the credential; the token name below gets the same treatment.
    return fail(AppError::user_maybe_detail(
        "balance_unavailable", "中转服务没有返回令牌额度。",
        message != nullptr && message->is_string()
            ? std::optional<std::string>(short_redacted(message->get<std::string>(), credential))
            : std::nullopt));
  }
  BalanceResult result;
  if (const Json* name = json_member(*data, "name"); name != nullptr && name->is_string()) {
    result.name = short_redacted(name->get<std::string>(), credential);
  }
  // 0 and -1 fail the test and leave expires_at empty, which means the token does not expire.
  if (const Json* expires = json_member(*data, "expires_at");
      expires != nullptr && expires->is_number_integer() && expires->get<std::int64_t>() > 0) {
    // The cap at 2147483647 seconds (the year 2038) keeps a huge value from overflowing a clock
    // that counts in nanoseconds; later expiries are shown as that moment.
    const auto at = std::chrono::system_clock::time_point(
        std::chrono::seconds(std::min<std::int64_t>(expires->get<std::int64_t>(), INT32_MAX)));
    result.expires_at = rfc3339_local(at);
    // An expiry equal to `now` counts as passed. With the default `now`, the epoch, a positive
    // expiry is not marked expired.
    result.expired = at <= now;
  }
  const Json* unlimited = json_member(*data, "unlimited_quota");
  result.unlimited = unlimited != nullptr && unlimited->is_boolean() && unlimited->get<bool>();

  const Money money = money_of(unit);
  // Used, granted and available quota go through the same conversion and so share one unit.
  // 1250000 at 500000 per dollar and rate "7.3" becomes 18.25. None means the division could not
  // be done within its range.
  const auto amount = [&](std::int64_t quota) -> std::optional<std::string> {
    if (money.currency == kRawQuota) return std::to_string(quota);
    const auto exact = scale_and_divide(quota, money.rate, money.quota_per_unit, kExactPlaces);
    return exact ? money_text(*exact) : std::nullopt;
  };
  // The field may be absent, but once present it must be a whole number, for unlimited tokens too.
  if (json_member(*data, "total_used") != nullptr) {
    const std::int64_t used = CXA_TRY(quota_at(*data, "total_used"));
    result.used = amount(used);
    if (!result.used) return fail(unexpected_reply("quota_per_unit out of range"));
  }
  // An unlimited token leaves here with `used` perhaps set but no entries, so the totals below are
  // not demanded of it.
  if (result.unlimited) return result;

  const std::int64_t granted = CXA_TRY(quota_at(*data, "total_granted"));
  const std::int64_t available = CXA_TRY(quota_at(*data, "total_available"));
  const std::optional<std::string> total_text = amount(granted);
  const std::optional<std::string> available_text = amount(available);
  if (!total_text || !available_text) return fail(unexpected_reply("quota_per_unit out of range"));
  result.quota_note = money.note;
  result.currencies.push_back({.currency = money.currency,
                               .total = *total_text,
                               .granted = std::nullopt,
                               .topped_up = std::nullopt,
                               .available = *available_text});
  take_leading_currency(result);
  return result;
}

}  // namespace cxa::providercheck
