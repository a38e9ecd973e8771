#pragma once

// Watches the event stream of a streaming Responses request (OpenAI's
// Responses API, as DeepSeek and NewAPI relays serve it) for the first
// output, as Codex would take it: a piece of output text, a whole message
// item with text, or a function call. Pure: the caller feeds the body as it
// arrives.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_client.hpp"
#include "providercheck/sse_reader.hpp"

namespace cxa::providercheck {

class ResponsesStreamWatch {
 public:
  // The first bytes of the body are kept for a reply that is no event
  // stream at all (an error page, a JSON error with status 200).
  static constexpr std::size_t kKeptStart = 4096;

  // Reads the next piece of the body. Answers Next::stop once the stream
  // has said what it will say: output ("response.output_text.delta" with a
  // non-empty delta; "response.output_item.added" or ".done" with a function
  // call, or ".done" with a message holding text; "response.completed" whose
  // output holds either), an error ("error", "response.failed"), its end
  // ("response.completed", "response.incomplete", "[DONE]") or a line too
  // long to hold.
  http::Next feed(std::string_view bytes);

  [[nodiscard]] bool text_seen() const { return text_seen_; }
  // The stream reported its failure with an event ("error", "response.failed").
  [[nodiscard]] bool failed_event() const { return failure_.has_value(); }
  // The error the stream reported: the JSON of its error object.
  [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }
  // Why the response ended incomplete ("max_output_tokens"), when it did.
  [[nodiscard]] const std::optional<std::string>& incomplete_reason() const {
    return incomplete_reason_;
  }
  [[nodiscard]] bool saw_events() const { return saw_events_; }
  [[nodiscard]] const std::string& body_start() const { return body_start_; }

 private:
  // True when the event ends the watch.
  bool on_event(const SseEvent& event);

  SseReader reader_;
  bool text_seen_ = false;
  bool saw_events_ = false;
  std::optional<std::string> failure_;
  std::optional<std::string> incomplete_reason_;
  std::string body_start_;
};

}  // namespace cxa::providercheck
