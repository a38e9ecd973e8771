#pragma once

// What a failed connection test means for the user: one row of a fixed
// table per kind of failure, matched on the HTTP status, the error the
// server sent (its code, type and message) and how the transfer ended.
// Pure; the request is in connection_test.hpp.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"

namespace cxa::providercheck {

struct Diagnosis {
  std::string code;
  std::string message;  // Chinese, with what to do about it

  bool operator==(const Diagnosis&) const = default;
};

CXA_JSON_ANSWER_DECLARE(Diagnosis);

// The one diagnosis that still means the line works: the service is busy
// on the answer and Codex, which waits longer, would get it.
inline constexpr const char* kSlowFirstOutput = "slow_first_output";
inline bool counts_as_working(const Diagnosis& diagnosis) {
  return diagnosis.code == kSlowFirstOutput;
}

// Which kind of line was tested: the advice for a wrong address differs.
enum class ProbeLine { deepseek, relay, other };

// How one test ended.
struct ProbeOutcome {
  std::optional<int> status = std::nullopt;  // the final response's status; none without one
  // The server's error: the body of a reply outside 2xx, the error object an
  // event stream reported, or the start of a 2xx body that was no stream.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::string error_body{};
  std::optional<NetworkFault> transport = std::nullopt;  // set when the transfer failed
  bool redirect_refused = false;                         // a redirect led off the allowed hosts
  bool text_seen = false;  // output came (text, a message item or a function call)
  // After a 2xx head: no byte came for the idle limit.
  bool stalled = false;
  // After a 2xx head: events kept coming until the overall limit, no output yet.
  bool still_working = false;
  // The event stream reported a failure ("response.failed", "error").
  bool stream_failed = false;
  ProbeLine line = ProbeLine::other;
  // The proxy the request went through failed it (http::proxy_fault_error):
  // its code and words are the diagnosis.
  std::optional<Diagnosis> proxy_fault = std::nullopt;
};

// None when the test passed (output text arrived); otherwise the first row
// of the table that matches. Unknown failures get code "unexpected". A
// proxy fault is its own diagnosis, naming the proxy: proxy_unreachable,
// proxy_refused, proxy_auth_required.
std::optional<Diagnosis> diagnose(const ProbeOutcome& outcome);

// The server's own words for the page: the "message" of the error object
// when the body has one (under "error" or at the top), the <title> of an
// HTML page, else the body itself; redacted as short_redacted; none when
// nothing is left.
std::optional<std::string> server_detail(std::string_view body, std::string_view credential = {});

// `text` with every occurrence of `credential` (the line's key, which a
// server may echo in any form the redaction does not recognise) masked, then
// redacted and cut to at most 300 characters (whole UTF-8 sequences). The
// credential goes before the cut, so no part of it is left at the end.
std::string short_redacted(std::string_view text, std::string_view credential = {});

// Whether a body is an HTML page rather than an API's answer.
bool looks_like_html(std::string_view body);

// The text of an HTML page's <title>, white space folded and the common
// entities decoded; none when it has none.
std::optional<std::string> html_title(std::string_view body);

}  // namespace cxa::providercheck
