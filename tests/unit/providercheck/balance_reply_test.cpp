#include "providercheck/balance_reply.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cxa::providercheck {
namespace {

Json as_json(const BalanceResult& result) { return Json(result); }

TEST(BalanceReply, DeepSeekKeepsEveryCurrencyWithTheFirstInFront) {
  const auto result = deepseek_balance(Json::parse(R"({"is_available": true, "balance_infos": [
      {"currency": "CNY", "total_balance": "99999999999999.99", "granted_balance": "0.00",
       "topped_up_balance": "99999999999999.99"},
      {"currency": "USD", "total_balance": "1.5", "granted_balance": "0.005",
       "topped_up_balance": "1.495"}]})"));
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_EQ(as_json(*result), Json::parse(R"({"provider": "", "currency": "CNY",
      "available": "99999999999999.99", "total": "99999999999999.99", "unlimited": false,
      "asOf": "", "currencies": [
        {"currency": "CNY", "total": "99999999999999.99", "granted": "0.00",
         "toppedUp": "99999999999999.99", "available": "99999999999999.99"},
        {"currency": "USD", "total": "1.50", "granted": "0.01", "toppedUp": "1.50",
         "available": "1.50"}]})"));
}

TEST(BalanceReply, DeepSeekBalanceThatCannotPayLeavesNothingAvailable) {
  const auto result = deepseek_balance(Json::parse(R"({"is_available": false, "balance_infos": [
      {"currency": "CNY", "total_balance": "0.00", "granted_balance": "0.00",
       "topped_up_balance": "0.00"}]})"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->available, "0.00");
  EXPECT_EQ(result->total, "0.00");

  const auto empty =
      deepseek_balance(Json::parse(R"({"is_available": true, "balance_infos": []})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->currency, std::nullopt);
  EXPECT_EQ(empty->available, std::nullopt);
}

TEST(BalanceReply, DeepSeekRepliesOfAnotherFormAreJsonErrors) {
  for (const char* reply : {
           R"({"balance_infos": []})",
           R"({"is_available": true})",
           R"({"is_available": true, "balance_infos": [{"currency": "CNY"}]})",
           R"({"is_available": true, "balance_infos": [{"currency": "CNY", "total_balance": 1,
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
  QuotaUnit unit;
  const char* currency;  // nullptr: no amounts
  const char* total;
  const char* available;
  bool unlimited;
};

TEST(BalanceReply, NewApiQuotaBecomesMoneyWhenTheRelaySaysHow) {
  const NewApiCase cases[] = {
      {"dollars",
       R"({"total_granted": 1234567, "total_available": 987655})",
       {500000, "USD"},
       "USD",
       "2.469134",
       "1.975310",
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
       "0.000000",
       "-0.500000",
       false},
      {"yuan through the relay's rate",
       R"({"total_granted": 1234567, "total_available": 987655})",
       {500000, "CNY", "7.3"},
       "CNY",
       "18.024678",
       "14.419763",
       false},
      {"custom currency",
       R"({"total_granted": 500000, "total_available": 250000})",
       {500000, "CUSTOM", std::nullopt, "2", "¤"},
       "¤",
       "2.000000",
       "1.000000",
       false},
      {"yuan without a rate stays in dollars",
       R"({"total_granted": 500000, "total_available": 1})",
       {500000, "CNY"},
       "USD",
       "1.000000",
       "0.000002",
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

  const auto odd = newapi_balance(
      Json::parse(R"({"code": true, "data": {"total_granted": "12", "total_available": 1}})"), {});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().code(), "json_error");
}

}  // namespace
}  // namespace cxa::providercheck
