/*
 * Checks the step that turns what a probe saw into advice for the user, with no network involved.
 * diagnose() takes a ProbeOutcome, which holds the status, error body, transport fault and stream
 * flags gathered earlier, and gives one diagnosis, or none when the test passed. The remaining
 * tests cover the text shown beside it: server_detail() finds the server's own words in JSON, HTML
 * or plain text, masks keys and shortens the rest.
 */
#include "providercheck/diagnosis.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cxa::providercheck {
namespace {

struct DiagnosisCase {
  const char* name;
  ProbeOutcome outcome;
  const char* code;  // nullptr: the test passed
};

// An answer with a status and a body and no stream flag set. Both are needed, as the same status
// can lead to different diagnoses depending on the body.
ProbeOutcome reply(int status, std::string body) {
  return ProbeOutcome{.status = status, .error_body = std::move(body)};
}

// The status is optional because a connection can break before the head or after it; the
// "connection cut" row has a 200 and a fault together.
ProbeOutcome transport(NetworkFault fault, std::optional<int> status = std::nullopt) {
  return ProbeOutcome{.status = status, .transport = fault};
}

// What the body says goes before what the status suggests. A plain 403 means key_refused, but with
// insufficient_user_quota it means insufficient_balance; a 429 that speaks of quota is about
// balance, not rate; a 404 that names the model is not a missing route. A change in the order of
// the checks shows up in these rows.
TEST(Diagnosis, EachKindOfFailureFindsItsRow) {
  // stream_failed matters when the code in the body is not a known one: server_is_overloaded gives
  // server_error with the flag and unexpected without it, both under status 200. A known code such
  // as insufficient_quota decides in either case.
  const DiagnosisCase cases[] = {
      {"output text", ProbeOutcome{.status = 200, .text_seen = true}, nullptr},
      {"bad key", reply(401, R"({"error":{"message":"Authentication Fails","type":"auth"}})"),
       "key_refused"},
      {"forbidden", reply(403, "Forbidden"), "key_refused"},
      {"no responses route", reply(404, "404 page not found"), "no_responses_endpoint"},
      {"relay channel cannot convert",
       reply(500, R"({"error":{"code":"convert_request_failed","message":"x"}})"),
       "channel_cannot_convert"},
      {"not implemented in the message",
       reply(400, R"({"error":{"message":"responses API not implemented for channel"}})"),
       "channel_cannot_convert"},
      {"DeepSeek balance", reply(402, R"({"error":{"message":"Insufficient Balance"}})"),
       "insufficient_balance"},
      {"NewAPI user quota",
       reply(403, R"({"error":{"code":"insufficient_user_quota","message":"用户额度不足"}})"),
       "insufficient_balance"},
      {"quota in a 429", reply(429, R"({"error":{"message":"You exceeded your current quota"}})"),
       "insufficient_balance"},
      {"rate limit", reply(429, R"({"error":{"message":"Rate limit reached"}})"), "rate_limited"},
      {"model code", reply(503, R"({"error":{"code":"model_not_found","message":"无可用渠道"}})"),
       "model_not_found"},
      {"model does not exist", reply(400, R"({"error":{"message":"Model Not Exist"}})"),
       "model_not_found"},
      {"404 naming the model",
       reply(404, R"({"error":{"message":"The model `gpt-9` does not exist"}})"),
       "model_not_found"},
      {"gateway error page", reply(502, "<html>Bad Gateway</html>"), "server_error"},
      {"server error", reply(500, R"({"error":{"message":"boom"}})"), "server_error"},
      {"web page with status 200", reply(200, "<!DOCTYPE html><title>New API</title>"),
       "not_an_api"},
      {"web page with status 500", reply(500, "\n <html><head><title>Oops</title></head></html>"),
       "not_an_api"},
      {"Cloudflare block page",
       reply(403, "<!DOCTYPE html><html><head><title>Attention Required! | Cloudflare</title>"),
       "blocked_by_firewall"},
      {"Cloudflare challenge",
       reply(503, "<html><title>Just a moment...</title><div id=cf-error-details></div></html>"),
       "blocked_by_firewall"},
      {"time-out", transport(NetworkFault::timed_out), "unreachable"},
      {"stalled stream after its head", ProbeOutcome{.status = 200, .stalled = true},
       "stalled_after_headers"},
      {"still thinking at the overall limit", ProbeOutcome{.status = 200, .still_working = true},
       "slow_first_output"},
      {"connection refused", transport(NetworkFault::unreachable), "unreachable"},
      {"tls", transport(NetworkFault::tls), "tls_failure"},
      {"connection cut", transport(NetworkFault::other, 200), "unexpected"},
      {"redirect off the list", ProbeOutcome{.status = std::nullopt, .redirect_refused = true},
       "redirect_refused"},
      {"stream ended without text", ProbeOutcome{.status = 200}, "no_output"},
      {"error event in a stream",
       reply(200, R"({"type":"error","code":"insufficient_quota","message":"no"})"),
       "insufficient_balance"},
      {"failed response with unknown error",
       ProbeOutcome{.status = 200,
                    .error_body = R"({"code":"server_is_overloaded","message":"try later"})",
                    .stream_failed = true},
       "server_error"},
      {"failed response that says why",
       ProbeOutcome{.status = 200,
                    .error_body = R"({"code":"insufficient_quota","message":"no"})",
                    .stream_failed = true},
       "insufficient_balance"},
      {"JSON error with status 200",
       reply(200, R"({"code":"server_is_overloaded","message":"try later"})"), "unexpected"},
      {"unknown 4xx", reply(418, "teapot"), "unexpected"},
  };
  for (const DiagnosisCase& c : cases) {
    const std::optional<Diagnosis> diagnosis = diagnose(c.outcome);
    if (c.code == nullptr) {
      EXPECT_EQ(diagnosis, std::nullopt) << c.name;
    } else {
      // A missing diagnosis ends the whole test at this row, as the lines below read through it. A
      // wrong code only marks the row, and the loop goes on.
      ASSERT_TRUE(diagnosis) << c.name;
      EXPECT_EQ(diagnosis->code, c.code) << c.name;
      EXPECT_FALSE(diagnosis->message.empty()) << c.name;
    }
  }
}

// The three outcomes share status 200 and have no text. Only the one still receiving work when
// time ran out counts as working; a stall and a stream that simply ended do not.
TEST(Diagnosis, OnlyASlowFirstOutputStillCountsAsWorking) {
  EXPECT_TRUE(counts_as_working(*diagnose(ProbeOutcome{.status = 200, .still_working = true})));
  EXPECT_FALSE(counts_as_working(*diagnose(ProbeOutcome{.status = 200, .stalled = true})));
  EXPECT_FALSE(counts_as_working(*diagnose(ProbeOutcome{.status = 200})));
}

// The name becomes part of the test's name in the suite below, so it may hold only letters, digits
// and underscores and must differ from row to row.
struct LineAdviceCase {
  const char* name;
  ProbeOutcome outcome;
  ProbeLine line;
  bool mentions_v1;
};

class LineAdvice : public testing::TestWithParam<LineAdviceCase> {};

// The "/v1" hint fits only the relay line; on the DeepSeek line it misleads.
TEST_P(LineAdvice, WrongAddressAdviceFitsTheLine) {
  // A copy, because GetParam() returns a const reference and the line still has to be set.
  ProbeOutcome outcome = GetParam().outcome;
  outcome.line = GetParam().line;
  const auto diagnosis = diagnose(outcome);
  ASSERT_TRUE(diagnosis);
  // Two booleans are compared, so a hint missing on the relay line fails just as a stray hint on
  // another line does.
  EXPECT_EQ(diagnosis->message.find("/v1") != std::string::npos, GetParam().mentions_v1)
      << diagnosis->message;
}

// The same 404 goes to three lines and the same page to two, so a difference in the advice can
// come only from the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineAdvice,
    testing::Values(
        LineAdviceCase{"relay_404", reply(404, "404 page not found"), ProbeLine::relay, true},
        LineAdviceCase{"deepseek_404", reply(404, "404 page not found"), ProbeLine::deepseek,
                       false},
        LineAdviceCase{"other_404", reply(404, "404 page not found"), ProbeLine::other, false},
        LineAdviceCase{"relay_page", reply(200, "<html><title>x</title></html>"), ProbeLine::relay,
                       true},
        LineAdviceCase{"deepseek_page", reply(200, "<html><title>x</title></html>"),
                       ProbeLine::deepseek, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The title is found whatever the case of its tag, its entities are decoded and its white space is
// folded, so " New\n  API &amp; Co " becomes "New API & Co".
TEST(Diagnosis, AWebPageIsDescribedByItsTitle) {
  EXPECT_EQ(server_detail("<!DOCTYPE html><html><head><TITLE> New\n  API &amp; Co </TITLE>"
                          "<style>body{}</style></head><body><div>x</div></body></html>"),
            "New API & Co");
  // A page without a title gives no detail, not its heading or its markup.
  EXPECT_EQ(server_detail("<html><body><h1>500</h1></body></html>"), std::nullopt);
  // A body may have been cut off inside the title; what is there is still used.
  EXPECT_EQ(html_title("<html><title>unterminated"), "unterminated");
  // Markup inside a JSON string does not make a web page. The start of the text decides, after any
  // white space and in either case.
  EXPECT_FALSE(looks_like_html(R"({"error":"<html>"})"));
  EXPECT_TRUE(looks_like_html("\r\n<!doctype HTML>"));
  // Parameter names are what the user needs to see; keys are still masked.
  EXPECT_EQ(server_detail(R"({"error":{"message":"Unsupported parameter: 'max_output_tokens'"}})"),
            "Unsupported parameter: 'max_output_tokens'");
}

TEST(Diagnosis, DetailIsTheServersMessageRedactedAndShort) {
  // The message may sit in error.message, in a top-level message or in error itself as a string.
  // Text that is not JSON is used as it is with its white space folded, and blank text gives no
  // detail.
  EXPECT_EQ(server_detail(R"({"error":{"message":"Insufficient Balance","type":"x"}})"),
            "Insufficient Balance");
  EXPECT_EQ(server_detail(R"({"success":false,"message":"token not found"})"), "token not found");
  EXPECT_EQ(server_detail(R"({"error":"bad request"})"), "bad request");
  EXPECT_EQ(server_detail("plain\n text"), "plain text");
  EXPECT_EQ(server_detail("  "), std::nullopt);
  EXPECT_EQ(server_detail(R"({"error":{"message":"key sk-abcdefghijklmnopqrstuvwxyz refused"}})"),
            "key [已脱敏] refused");

  std::string text;
  // Each of these characters takes three bytes in UTF-8, so 400 of them are 1200 bytes and the cut
  // keeps 300 characters, or 900 bytes. A limit counted in bytes would keep only 100 characters
  // and could, at other lengths, split one.
  for (int i = 0; i < 400; ++i) text += "额";
  const std::optional<std::string> cut = server_detail(text);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, text.substr(0, 300 * 3)) << "300 whole characters";
}

// A server may echo the line's key in a form the redaction does not know
// (no key prefix, a short word); the key itself is masked, before the cut so
// that no piece of it is left at the end.
TEST(Diagnosis, DetailNeverHoldsTheLinesCredential) {
  const std::string credential = "zq9Xw7Lm";
  // The credential comes twice in the message, so masking that stopped after the first one would
  // fail here.
  EXPECT_EQ(server_detail(R"({"error":{"message":"credential zq9Xw7Lm refused; zq9Xw7Lm again"}})",
                          credential),
            "credential [已脱敏] refused; [已脱敏] again");
  // Only the value is masked; the label before it stays readable.
  EXPECT_EQ(short_redacted("unknown key=zq9Xw7Lm", credential), "unknown key=[已脱敏]");

  const std::string straddling = std::string(296, 'a') + " " + credential;
  const std::string cut = short_redacted(straddling, credential);
  EXPECT_EQ(cut.find("zq9X"), std::string::npos) << cut;
}

}  // namespace
}  // namespace cxa::providercheck
