/*
 * Checks how HTTP status codes become text and errors. One table drives both reason_phrase and
 * status_with_reason, and a second table drives error_for_status through a ResponseHead built in
 * the test body. The error test looks for the output of status_with_reason inside the error text,
 * so it relies on what the first table has pinned down.
 */
#include <gtest/gtest.h>

#include <string>

#include "http/http_client.hpp"

namespace {

struct PhraseCase {
  int status;
  const char* phrase;
  const char* with_reason;
};

class ReasonPhraseTest : public testing::TestWithParam<PhraseCase> {};

// A code without a phrase gives an empty string, and the combined text is then the bare number
// with no trailing space: 509 gives "" and "509". Zero, negative and four-digit codes take the
// same path instead of failing.
TEST_P(ReasonPhraseTest, StandardPhraseOrCodeAlone) {
  EXPECT_EQ(cxa::http::reason_phrase(GetParam().status), GetParam().phrase);
  EXPECT_EQ(cxa::http::status_with_reason(GetParam().status), GetParam().with_reason);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReasonPhraseTest,
    testing::Values(PhraseCase{100, "Continue", "100 Continue"},      // first in the table
                    PhraseCase{200, "OK", "200 OK"},                  //
                    PhraseCase{203, "Non Authoritative Information",  // no hyphen
                               "203 Non Authoritative Information"},
                    PhraseCase{302, "Found", "302 Found"},
                    PhraseCase{306, "", "306"},  // reserved, no phrase
                    PhraseCase{404, "Not Found", "404 Not Found"},
                    PhraseCase{418, "I'm a teapot", "418 I'm a teapot"},
                    PhraseCase{503, "Service Unavailable", "503 Service Unavailable"},
                    PhraseCase{509, "", "509"},
                    PhraseCase{511, "Network Authentication Required",  // last in the table
                               "511 Network Authentication Required"},
                    PhraseCase{599, "", "599"}, PhraseCase{0, "", "0"}, PhraseCase{-1, "", "-1"},
                    PhraseCase{1000, "", "1000"}));

struct StatusErrorCase {
  int status;
  bool is_error;
};

class ErrorForStatusTest : public testing::TestWithParam<StatusErrorCase> {};

TEST_P(ErrorForStatusTest, OnlyClientAndServerErrorsFail) {
  cxa::http::ResponseHead head;
  head.status = GetParam().status;
  // The query holds a marker value so that the last check can prove the query is left out of the
  // error text.
  head.final_url = "https://127.0.0.1:8443/v1/models?key=secret-value";
  const auto result = cxa::http::error_for_status(head);
  EXPECT_EQ(!result.has_value(), GetParam().is_error);
  if (!result) {
    EXPECT_EQ(result.error().code(), "network_error");
    const std::string text = result.error().display_text();
    EXPECT_NE(text.find(cxa::http::status_with_reason(GetParam().status)), std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret-value"), std::string::npos) << "query must not appear: " << text;
  }
}

// Both edges are pinned: 399 passes and 400 fails, 599 fails and 600 passes, so the error range is
// 400 to 599 inclusive.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorForStatusTest,
                         testing::Values(StatusErrorCase{200, false}, StatusErrorCase{302, false},
                                         StatusErrorCase{399, false}, StatusErrorCase{400, true},
                                         StatusErrorCase{404, true}, StatusErrorCase{503, true},
                                         StatusErrorCase{599, true}, StatusErrorCase{600, false}));

}  // namespace
