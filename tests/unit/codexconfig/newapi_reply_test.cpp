/*
 * Checks how replies from a NewAPI relay are read and shown. Status bodies go through
 * read_status_fields into a NewApiStatus, and to_json turns that back into the keys the UI side
 * receives. Fields of an unexpected type are left unset instead of being converted or failing the
 * whole reply. Separate tests cover the model id list with its token masking, the rule for model
 * names and the text for HTTP status codes.
 */
#include "codexconfig/newapi_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codexconfig/api_fetch.hpp"

namespace cxa::codexconfig {
namespace {

// Starts from a default status, so a field the reader does not accept shows up as unset in the
// result.
NewApiStatus status_from(std::string_view body) {
  NewApiStatus status;
  read_status_fields(Json::parse(body), status);
  return status;
}

TEST(NewApiStatusFields, TakesEachFieldOnlyWithItsJsonType) {
  // The fields are read although "success" is false, and the unknown key "other" does no harm.
  const NewApiStatus full = status_from(R"({"success":false,"data":{
      "version":"v0.9.1","system_name":"Relay","password_login_enabled":true,
      "turnstile_check":false,"email_verification":true,"quota_per_unit":500000,
      "quota_display_type":"USD","display_in_currency":false,
      "custom_currency_symbol":"¥","docs_link":"https://docs.example","other":1}})");
  EXPECT_EQ(full.version, "v0.9.1");
  EXPECT_EQ(full.system_name, "Relay");
  EXPECT_EQ(full.password_login_enabled, true);
  EXPECT_EQ(full.turnstile_check, false);
  EXPECT_EQ(full.email_verification, true);
  EXPECT_EQ(full.quota_per_unit, 500000u);
  EXPECT_EQ(full.quota_display_type, "USD");
  EXPECT_EQ(full.display_in_currency, false);
  EXPECT_EQ(full.currency_symbol, "¥");
  EXPECT_EQ(full.docs_link, "https://docs.example");

  // Each value here is one a lenient reader might convert, such as "true" or 1 for a boolean. They
  // must stay unset.
  const NewApiStatus wrong = status_from(R"({"data":{
      "version":1,"system_name":null,"password_login_enabled":"true",
      "turnstile_check":1,"email_verification":[true],"quota_per_unit":"500000",
      "quota_display_type":false,"display_in_currency":"false",
      "custom_currency_symbol":{},"docs_link":["x"]}})");
  // Going through JSON lets one loop check fields of different C++ types.
  Json all_null;
  to_json(all_null, wrong);
  for (const char* key :
       {"version", "systemName", "passwordLoginEnabled", "turnstileCheck", "emailVerification",
        "quotaPerUnit", "quotaDisplayType", "displayInCurrency", "currencySymbol", "docsLink"}) {
    EXPECT_TRUE(all_null[key].is_null()) << key;
  }
}

TEST(NewApiStatusFields, QuotaPerUnitOnlyForNonNegativeWholeNumbersWithoutFractionOrExponent) {
  // 18446744073709551615 is the largest 64-bit unsigned value, so one more no longer fits and is
  // left unset. 500000.0 and 5e5 equal a whole number but are written as floating point, which is
  // enough to refuse them.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"500000", 500000u}, {"0", 0u},          {"18446744073709551615", UINT64_MAX},
      {"500000.0", {}},    {"5e5", {}},        {"-1", {}},
      {"-0", {}},          {"\"500000\"", {}}, {"18446744073709551616", {}},
  };
  for (const auto& [number, expected] : cases) {
    // The number is spliced in as raw text so that its spelling reaches the parser. Building it
    // from a C++ number would lose the difference between 500000 and 5e5.
    EXPECT_EQ(status_from(R"({"data":{"quota_per_unit":)" + number + "}}").quota_per_unit, expected)
        << number;
  }
}

TEST(NewApiStatusFields, NoUsableDataLeavesEveryFieldNull) {
  for (const char* body : {"[]", "{}", R"({"data":null})", R"({"data":[1]})", "\"text\"", "3"}) {
    const NewApiStatus status = status_from(body);
    // The optionals are tested for holding a value, so a password_login_enabled of false would
    // fail here too.
    EXPECT_FALSE(status.system_name || status.quota_per_unit || status.password_login_enabled)
        << body;
  }
}

TEST(NewApiStatusJson, KeysInTheDocumentedOrder) {
  NewApiStatus status;
  status.checked_at = "2026-08-03T14:05:09+08:00";
  Json json;
  to_json(json, status);
  std::vector<std::string> keys;
  // The keys come out in the object's own order, so this also needs a Json type that keeps
  // insertion order. A sorted one would put apiBaseUrl before baseUrl. Fields that were never set
  // still have their key.
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"baseUrl", "apiBaseUrl", "reachable", "version", "systemName",
                                      "passwordLoginEnabled", "turnstileCheck", "emailVerification",
                                      "quotaPerUnit", "quotaDisplayType", "displayInCurrency",
                                      "currencySymbol", "docsLink", "checkedAt", "message"}));
}

TEST(NewApiModelIds, StringIdsInOrderWithDuplicatesOthersSkipped) {
  EXPECT_EQ(model_ids(Json::parse(
                R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"},{"name":"x"},{"id":5},"c",null]})")),
            (std::vector<std::string>{"b", "a", "b"}));
  // The list must be an array under "data". A single object there, or an array at the top, gives
  // no ids.
  for (const char* body : {"{}", R"({"data":[]})", R"({"data":{"id":"a"}})", "[{\"id\":\"a\"}]"}) {
    EXPECT_TRUE(model_ids(Json::parse(body)).empty()) << body;
  }
}

TEST(NewApiModelIds, TheLinesOwnTokenEchoedInAnIdIsMasked) {
  // The mask keeps the first three characters and the last four, so this token shows as sk-…ghij.
  // It is replaced wherever it occurs inside an id, and the text around it stays.
  const std::string token = "sk-relay0123456789abcdefghij";
  const struct {
    std::string id;
    std::string shown;
  } cases[] = {
      {token, "sk-…ghij"},
      {"gpt-4o@" + token, "gpt-4o@sk-…ghij"},
      {token + "/" + token, "sk-…ghij/sk-…ghij"},
      {"sk-relay0123456789abcdefghiX", "sk-relay0123456789abcdefghiX"},  // another credential
      {"deepseek-chat", "deepseek-chat"},
  };
  for (const auto& c : cases) {
    // The extra braces make the array's one element an object with an "id" key, not a list of two
    // strings.
    const Json reply = {{"data", Json::array({{{"id", c.id}}})}};
    EXPECT_EQ(model_ids(reply, token), std::vector<std::string>{c.shown}) << c.id;
  }
}

TEST(ModelNameRule, OneTo120BytesAfterTrimmingWithoutLineBreaksOrQuotes) {
  // This character takes three bytes in UTF-8, so 40 of them are exactly 120 bytes and a 41st
  // makes 123. The limit counts bytes, not characters.
  const std::string chinese40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "模";
    return s;
  }();
  // Trimming comes before counting: two spaces, 120 letters and a tab are 123 bytes but pass,
  // while 121 letters fail. Quotes and line breaks are refused inside the name, but a backslash is
  // allowed.
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(120, 'm'), true},
      {std::string(121, 'm'), false},
      {"  " + std::string(120, 'm') + "\t", true},
      {chinese40, true},
      {chinese40 + "模", false},
      {"", false},
      {"   ", false},
      {"gpt-4o mini", true},
      {" spaced ", true},
      {"a\"b", false},
      {"a'b", false},
      {"a\nb", false},
      {"a\rb", false},
      {"back\\slash", true},
  };
  for (const auto& [name, accepted] : cases) {
    EXPECT_EQ(is_acceptable_model_name(name), accepted) << name;
  }
}

TEST(StatusText, StandardPhraseOrUnknownMarker) {
  EXPECT_EQ(status_text(502), "502 Bad Gateway");
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  // A code without a standard phrase still shows its number, followed by the marker.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace cxa::codexconfig
