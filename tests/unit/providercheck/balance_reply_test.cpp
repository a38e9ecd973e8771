/*
 * Tests the functions that turn a provider's balance reply into a BalanceResult, from JSON
 * literals and without a network. deepseek_balance reads amounts that are already money.
 * newapi_balance reads raw quota and needs a QuotaUnit, which quota_unit_from_status takes from
 * the relay's status reply. Amounts come out as decimal texts with two places, or four when they
 * are below a cent but not zero, while raw quota stays a whole number. A reply of the wrong form
 * is a json_error, and a relay's refusal is balance_unavailable.
 */
#include "providercheck/balance_reply.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace cxa::providercheck {
namespace {

// Comparing the whole serialised object also catches a field that is missing or added, because
// empty fields are written as null and not left out.
Json as_json(const BalanceResult& result) { return Json(result); }

TEST(BalanceReply, DeepSeekKeepsEveryCurrencyWithTheFirstInFront) {
  // The large amount needs decimal handling: near 10^14 a double moves in steps of 1/64, so
  // 99999999999999.99 would come back as 99999999999999.98. In the second currency 1.495 rounds up
  // to "1.50", and 0.005 is below a cent, so it keeps four places as "0.0050".
  const auto result = deepseek_balance(Json::parse(R"({"is_available": true, "balance_infos": [
      {"currency": "CNY", "total_balance": "99999999999999.99", "granted_balance": "0.00",
       "topped_up_balance": "99999999999999.99"},
      {"currency": "USD", "total_balance": "1.5", "granted_balance": "0.005",
       "topped_up_balance": "1.495"}]})"));
  ASSERT_TRUE(result) << result.error().display_text();
  // provider, asOf and route are empty because the reply does not hold them and deepseek_balance
  // leaves them unset.
  EXPECT_EQ(as_json(*result), Json::parse(R"({"provider": "", "currency": "CNY",
      "available": "99999999999999.99", "total": "99999999999999.99", "unlimited": false,
      "asOf": "", "currencies": [
        {"currency": "CNY", "total": "99999999999999.99", "granted": "0.00",
         "toppedUp": "99999999999999.99", "available": "99999999999999.99"},
        {"currency": "USD", "total": "1.50", "granted": "0.0050", "toppedUp": "1.50",
         "available": "1.50"}],
      "unavailableReason": null, "quotaNote": null, "name": null, "used": null,
      "expiresAt": null, "expired": false, "route": ""})"));
}

TEST(BalanceReply, DeepSeekBalanceThatCannotPayLeavesNothingAvailable) {
  const auto result = deepseek_balance(Json::parse(R"({"is_available": false, "balance_infos": [
      {"currency": "CNY", "total_balance": "0.00", "granted_balance": "0.00",
       "topped_up_balance": "0.00"}]})"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->available, "0.00");
  EXPECT_EQ(result->total, "0.00");

  // An empty list is a valid reply, not an error: the result has no currency and no amount, and
  // gives a reason instead.
  const auto empty =
      deepseek_balance(Json::parse(R"({"is_available": true, "balance_infos": []})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->currency, std::nullopt);
  EXPECT_EQ(empty->available, std::nullopt);
  EXPECT_TRUE(empty->unavailable_reason.has_value());
}

TEST(BalanceReply, DeepSeekLeadsWithTheFirstCurrencyThatHasMoney) {
  const auto result = deepseek_balance(Json::parse(R"({"is_available": true, "balance_infos": [
      {"currency": "USD", "total_balance": "0.00", "granted_balance": "0.00",
       "topped_up_balance": "0.00"},
      {"currency": "CNY", "total_balance": "50.00", "granted_balance": "0.00",
       "topped_up_balance": "50.00"}]})"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->currency, "CNY");
  EXPECT_EQ(result->available, "50.00");
  ASSERT_EQ(result->currencies.size(), 2u);
  // Only the leading amounts move to CNY, because USD holds 0.00. The list itself keeps the order
  // of the reply.
  EXPECT_EQ(result->currencies[0].currency, "USD");
  EXPECT_EQ(result->unavailable_reason, std::nullopt);
}

struct AmountCase {
  const char* name;
  // Spliced into the reply as raw JSON, so a row can send a text, with its own inner quotes, or a
  // bare number.
  const char* json;  // the amount as DeepSeek sends it
  const char* shown;
};

class DeepSeekAmounts : public testing::TestWithParam<AmountCase> {};

TEST_P(DeepSeekAmounts, ReadsTextsAndNumbersAsMoney) {
  // total_balance stands last so that the row's amount can be put between this text and the
  // closing brackets.
  const Json reply = Json::parse(std::string(R"({"is_available": true, "balance_infos": [
      {"currency": "CNY", "granted_balance": "0", "topped_up_balance": "0", "total_balance": )") +
                                 GetParam().json + "}]}");
  const auto result = deepseek_balance(reply);
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_EQ(result->total, GetParam().shown);
}

// The number of places is chosen before rounding: 0.00999 is below 0.01, so it gets four places
// and rounds to "0.0100", while 0.01 itself stays "0.01". In the same way 0.00001 is not zero and
// shows as "0.0000", but a true zero shows as "0.00". The sign does not matter for this choice, as
// "-0.0050" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepSeekAmounts,
    testing::Values(AmountCase{"text", R"("12.345")", "12.35"},
                    AmountCase{"integer_number", "7", "7.00"},
                    AmountCase{"fraction_number", "12.5", "12.50"},
                    // A double printed in its shortest form would use an exponent.
                    AmountCase{"tiny_number", "0.00001", "0.0000"},
                    AmountCase{"below_a_cent_text", R"("0.0042")", "0.0042"},
                    AmountCase{"below_a_cent_rounds_to_four", R"("0.00456")", "0.0046"},
                    AmountCase{"just_below_a_cent", R"("0.00999")", "0.0100"},
                    AmountCase{"a_cent", R"("0.01")", "0.01"},
                    AmountCase{"zero_stays_two_places", R"("0.000")", "0.00"},
                    AmountCase{"negative_below_a_cent", R"("-0.005")", "-0.0050"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BalanceReply, DeepSeekRepliesOfAnotherFormAreJsonErrors) {
  // Each reply breaks one rule: is_available and balance_infos must be there, an entry needs its
  // amounts, an amount may not be null, and a text amount may not use an exponent.
  for (const char* reply : {
           R"({"balance_infos": []})",
           R"({"is_available": true})",
           R"({"is_available": true, "balance_infos": [{"currency": "CNY"}]})",
           R"({"is_available": true, "balance_infos": [{"currency": "CNY", "total_balance": null,
               "granted_balance": "0", "topped_up_balance": "0"}]})",
           R"({"is_available": true, "balance_infos": [{"currency": "CNY",
               "total_balance": "1e3", "granted_balance": "0", "topped_up_balance": "0"}]})",
       }) {
    const auto result = deepseek_balance(Json::parse(reply));
    ASSERT_FALSE(result) << reply;
    EXPECT_EQ(result.error().code(), "json_error") << reply;
  }
}

struct NewApiCase {
  const char* name;
  const char* data;
  // The rows fill this by position: quota per unit, display type, rate for yuan, rate for the
  // custom currency, and the custom symbol. An empty unit means the relay gave no way to convert.
  QuotaUnit unit;
  const char* currency;  // nullptr: no amounts
  const char* total;
  const char* available;
  bool unlimited;
};

TEST(BalanceReply, NewApiQuotaBecomesMoneyWhenTheRelaySaysHow) {
  // Quota is divided by the unit, multiplied by the rate and rounded only at the end. For yuan,
  // 1234567 / 500000 = 2.469134, times 7.3 is 18.0246782, shown as "18.02"; rounding to 2.47 first
  // would give "18.03". Without a usable rate the amount stays in dollars, and without a unit it
  // stays raw quota under "TOKENS". A negative quota keeps its sign: -250000 / 500000 is "-0.50".
  const NewApiCase cases[] = {
      {"dollars",
       R"({"total_granted": 1234567, "total_available": 987655})",
       {500000, "USD"},
       "USD",
       "2.47",
       "1.98",
       false},
      {"no quota_per_unit",
       R"({"total_granted": 1234567, "total_available": 0})",
       {},
       "TOKENS",
       "1234567",
       "0",
       false},
      {"tokens display",
       R"({"total_granted": 10, "total_available": 5})",
       {500000, "TOKENS"},
       "TOKENS",
       "10",
       "5",
       false},
      {"overdrawn",
       R"({"total_granted": 0, "total_available": -250000})",
       {500000, "USD"},
       "USD",
       "0.00",
       "-0.50",
       false},
      {"yuan through the relay's rate",
       R"({"total_granted": 1234567, "total_available": 987655})",
       {500000, "CNY", "7.3"},
       "CNY",
       "18.02",
       "14.42",
       false},
      {"custom currency",
       R"({"total_granted": 500000, "total_available": 250000})",
       {500000, "CUSTOM", std::nullopt, "2", "¤"},
       "¤",
       "2.00",
       "1.00",
       false},
      {"yuan without a rate stays in dollars",
       R"({"total_granted": 500000, "total_available": 1})",
       {500000, "CNY"},
       "USD",
       "1.00",
       "0.0000",
       false},
      {"unlimited",
       R"({"total_granted": 0, "total_available": -5, "unlimited_quota": true})",
       {500000, "USD"},
       nullptr,
       nullptr,
       nullptr,
       true},
  };
  for (const NewApiCase& c : cases) {
    const Json reply = {{"code", true}, {"message", "ok"}, {"data", Json::parse(c.data)}};
    const auto result = newapi_balance(reply, c.unit);
    ASSERT_TRUE(result) << c.name << ": " << result.error().display_text();
    EXPECT_EQ(result->unlimited, c.unlimited) << c.name;
    // An unlimited token has no amounts at all, whatever numbers the relay sends with it, so the
    // comparisons below do not apply.
    if (c.currency == nullptr) {
      EXPECT_EQ(result->currency, std::nullopt) << c.name;
      EXPECT_EQ(result->total, std::nullopt) << c.name;
      EXPECT_TRUE(result->currencies.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(result->currency, c.currency) << c.name;
    EXPECT_EQ(result->total, c.total) << c.name;
    EXPECT_EQ(result->available, c.available) << c.name;
  }
}

TEST(BalanceReply, NewApiTellsTheTokensNameUseAndExpiry) {
  // A fixed clock is passed in, so the rows can sit one second to either side of it and the result
  // does not depend on when the test runs.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  struct Case {
    const char* name;
    const char* data;
    bool has_expiry;
    bool expired;
  };
  // Both 0 and -1 stand for a token that never expires, so they must give no expiry and must not
  // be read as a moment in the past.
  for (const Case& c : {
           Case{"never (0)", R"({"expires_at": 0})", false, false},
           Case{"never (-1)", R"({"expires_at": -1})", false, false},
           Case{"in the future", R"({"expires_at": 1800000001})", true, false},
           Case{"in the past", R"({"expires_at": 1799999999})", true, true},
           Case{"not said", R"({})", false, false},
       }) {
    Json data = Json::parse(c.data);
    // Adds the fields shared by all rows to the row's own expires_at. With 500000 to the dollar,
    // 2500 used is 0.005, shown as "0.0050", and 995000 available is "1.99".
    data.update(Json::parse(
        R"({"name": "laptop", "total_granted": 1000000, "total_used": 2500,
            "total_available": 995000})"));
    const auto result = newapi_balance({{"code", true}, {"data", data}}, {500000, "USD"}, {}, now);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->name, "laptop") << c.name;
    EXPECT_EQ(result->used, "0.0050") << c.name;
    EXPECT_EQ(result->available, "1.99") << c.name;
    EXPECT_EQ(result->expires_at.has_value(), c.has_expiry) << c.name;
    EXPECT_EQ(result->expired, c.expired) << c.name;
  }
}

struct QuotaNoteCase {
  const char* name;
  QuotaUnit unit;
  const char* note_contains;  // nullptr: money, no note
};

class NewApiQuotaNote : public testing::TestWithParam<QuotaNoteCase> {};

TEST_P(NewApiQuotaNote, RawQuotaSaysWhy) {
  const Json reply = {{"code", true},
                      {"data", {{"total_granted", 10}, {"total_available", 5}, {"total_used", 5}}}};
  const auto result = newapi_balance(reply, GetParam().unit);
  ASSERT_TRUE(result);
  // Money needs no explanation, so this row ends here; the checks below are for raw quota, which
  // stays "5" and not "5.00".
  if (GetParam().note_contains == nullptr) {
    EXPECT_EQ(result->quota_note, std::nullopt);
    EXPECT_NE(result->currency, "TOKENS");
    return;
  }
  EXPECT_EQ(result->currency, "TOKENS");
  EXPECT_EQ(result->available, "5");
  EXPECT_EQ(result->used, "5");
  ASSERT_TRUE(result->quota_note.has_value());
  EXPECT_NE(result->quota_note->find(GetParam().note_contains), std::string::npos)
      << *result->quota_note;
}

// The zero and negative rows go through quota_unit_from_status, so they also check that the unit
// carries the unusable number on to the note. The last row has a usable unit but stays raw,
// because the relay asks for a display in tokens.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewApiQuotaNote,
    testing::Values(
        QuotaNoteCase{"money", {500000, "USD"}, nullptr},
        QuotaNoteCase{"status_503", {.status_problem = "HTTP 503 Service Unavailable"}, "HTTP 503"},
        QuotaNoteCase{"missing", {}, "没有提供"},
        QuotaNoteCase{"zero",
                      quota_unit_from_status(Json::parse(R"({"data": {"quota_per_unit": 0}})")),
                      "quota_per_unit 为 0"},
        QuotaNoteCase{"negative",
                      quota_unit_from_status(Json::parse(R"({"data": {"quota_per_unit": -5}})")),
                      "quota_per_unit 为 -5"},
        QuotaNoteCase{"tokens_display", {500000, "TOKENS"}, "按额度单位显示"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rates arrive as JSON numbers and are kept as decimal texts, as newapi_balance takes them. A
// negative rate is dropped, just like one that was not sent.
TEST(BalanceReply, QuotaUnitComesFromTheRelaysStatus) {
  const QuotaUnit unit = quota_unit_from_status(Json::parse(R"({"success": true, "data": {
      "quota_per_unit": 500000, "quota_display_type": "CNY", "usd_exchange_rate": 7.3,
      "custom_currency_exchange_rate": 1, "custom_currency_symbol": "¤"}})"));
  EXPECT_EQ(unit.quota_per_unit, 500000u);
  EXPECT_EQ(unit.display_type, "CNY");
  EXPECT_EQ(unit.usd_exchange_rate, "7.3");
  EXPECT_EQ(unit.custom_exchange_rate, "1");
  EXPECT_EQ(unit.custom_symbol, "¤");

  const QuotaUnit bare =
      quota_unit_from_status(Json::parse(R"({"data": {"usd_exchange_rate": -2}})"));
  EXPECT_EQ(bare.quota_per_unit, std::nullopt);
  EXPECT_EQ(bare.usd_exchange_rate, std::nullopt);
}

TEST(BalanceReply, NewApiRefusalCarriesTheRelaysMessage) {
  const auto refused = newapi_balance(
      Json::parse(R"({"success": false, "message": "token not found"})"), {500000, "USD"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_ui().code, "balance_unavailable");
  EXPECT_EQ(refused.error().to_ui().detail, "token not found");

  // The relay may echo the token; it never reaches the page.
  const auto echoed =
      newapi_balance(Json::parse(R"({"success": false, "message": "no token 7fQp2x here"})"),
                     {500000, "USD"}, "7fQp2x");
  ASSERT_FALSE(echoed);
  EXPECT_EQ(echoed.error().to_ui().detail, "no token [已脱敏] here");

  // Quota must be a JSON number; unlike DeepSeek's amounts, a number written as text is refused.
  const auto odd = newapi_balance(
      Json::parse(R"({"code": true, "data": {"total_granted": "12", "total_available": 1}})"), {});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().code(), "json_error");
}

}  // namespace
}  // namespace cxa::providercheck
