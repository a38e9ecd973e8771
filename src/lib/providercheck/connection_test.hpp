#pragma once

// The live test of the active provider line: one small streaming Responses
// request, read until the first output text arrives or the stream ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/context.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "providercheck/active_provider.hpp"
#include "providercheck/diagnosis.hpp"

namespace cxa::providercheck {

struct ConnectionTestResult {
  bool ok = false;
  std::string provider;
  std::string model;
  std::string base_url;
  std::optional<int> status;                   // the final response's HTTP status
  std::optional<std::int64_t> first_event_ms;  // request start to the first output text
  std::int64_t total_ms = 0;
  std::optional<Diagnosis> diagnosis;  // none when ok
  std::optional<std::string> detail;   // the server's words, redacted, at most 300 characters
};

void to_json(Json& out, const ConnectionTestResult& value);

// `base_url` and "responses" with exactly one "/" between them.
std::string responses_url(std::string_view base_url);

// The request body: the model, the one-word input "ping", 16 output tokens
// at most, streamed.
std::string probe_body(std::string_view model);

// Tests `provider`: its base URL must pass the URL rule (its error is the
// command's); every failure after that is a diagnosis in the answer.
Task<Result<ConnectionTestResult>> test_connection(const Context& ctx, ActiveProvider provider);

}  // namespace cxa::providercheck
