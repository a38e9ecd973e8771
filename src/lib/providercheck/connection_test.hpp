#pragma once

// The live test of the active provider line: one streaming Responses
// request shaped as Codex sends it, read until the first output arrives or
// the stream ends. It gives up after Settings::live_test_idle without a byte
// or Settings::live_test_total in all; while it waits after the service has
// answered, it says so with the event kConnectionProgressEvent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "providercheck/active_provider.hpp"
#include "providercheck/diagnosis.hpp"
#include "runtime/context.hpp"

namespace cxa::providercheck {

// {"stage": "connected"} once the service has answered with success and
// the test waits for the model's first output.
inline constexpr const char* kConnectionProgressEvent = "provider-test-progress";

// The payload of kConnectionProgressEvent.
struct ConnectionProgress {
  std::string stage;  // "connected"
};

CXA_JSON_ANSWER_DECLARE(ConnectionProgress);

struct ConnectionTestResult {
  bool ok = false;  // the line works; a diagnosis may still say something about it
  std::string provider;
  std::string model;
  std::string base_url;
  std::optional<int> status;                   // the final response's HTTP status
  std::optional<std::int64_t> first_event_ms;  // request start to the first output text
  std::int64_t total_ms = 0;
  std::optional<Diagnosis> diagnosis;  // none when ok, but for slow_first_output
  std::optional<std::string> detail;   // the server's words, redacted, at most 300 characters
  // How the request went: "直连" or "经由代理 127.0.0.1:7890（来自 ~/.codex/.env）".
  std::string route;
};

CXA_JSON_ANSWER_DECLARE(ConnectionTestResult);

// `base_url` and "responses" with exactly one "/" between them.
std::string responses_url(std::string_view base_url);

// The request body, shaped as Codex's: the model, short instructions, one
// user message asking for one word, one small function tool, `reasoning`
// with the configured effort (when there is one), `store: false`, the
// encrypted reasoning included, streamed; no output-token cap.
std::string probe_body(std::string_view model, const std::optional<std::string>& effort);

// Which kind of line a provider is, for the advice on a wrong address.
ProbeLine probe_line(const ActiveProvider& provider);

// Tests `provider`: its base URL must pass the URL rule (its error is the
// command's); every failure after that is a diagnosis in the answer. The
// request takes the path Codex would take (codexconfig/line_route.hpp).
Task<Result<ConnectionTestResult>> test_connection(const Context& ctx, ActiveProvider provider);

}  // namespace cxa::providercheck
