/*
 * Decides, event by event, when a streamed answer has said enough to stop reading. feed keeps the
 * start of the body, hands the bytes to the SSE reader and passes each completed event to
 * on_event, which records output, a failure or the reason for an incomplete end in the members
 * behind the getters. The first event that ends the watch stops the feed, so later events of the
 * same piece are not looked at.
 */
#include "providercheck/responses_stream.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/json_parse.hpp"

namespace cxa::providercheck {
namespace {

// An output item Codex takes as the model's answer: a function call, or a
// message with a non-empty output text.
bool is_output(const Json& item) {
  const std::optional<std::string> type = json_string_member(item, "type");
  if (type == "function_call") return true;
  if (type != "message") return false;
  const Json* content = json_member(item, "content");
  if (content == nullptr || !content->is_array()) return false;
  return std::ranges::any_of(*content, [](const Json& part) {
    const std::optional<std::string> text = json_string_member(part, "text");
    return json_string_member(part, "type") == "output_text" && text && !text->empty();
  });
}

bool holds_output(const Json* items) {
  if (items == nullptr || !items->is_array()) return false;
  return std::ranges::any_of(*items, is_output);
}

}  // namespace

http::Next ResponsesStreamWatch::feed(std::string_view bytes) {
  if (body_start_.size() < kKeptStart) {
    // Cut to the room left: with 4000 bytes held, a 200-byte piece adds only 96.
    body_start_.append(bytes.substr(0, kKeptStart - body_start_.size()));
  }
  for (const SseEvent& event : reader_.feed(bytes)) {
    if (on_event(event)) return http::Next::stop;
  }
  // Checked after the loop, because the reader also returns the events completed before an
  // overlong line, and one of those may already settle the result.
  return reader_.overflowed() ? http::Next::stop : http::Next::more;
}

bool ResponsesStreamWatch::on_event(const SseEvent& event) {
  saw_events_ = true;
  if (event.data == "[DONE]") return true;
  const auto parsed = parse_json(event.data);
  const Json data = parsed ? *parsed : Json();
  // The type inside the JSON wins; the SSE event field counts only when the data names none.
  const std::string type = json_string_member(data, "type").value_or(event.type);

  if (type == "response.output_text.delta") {
    const std::optional<std::string> delta = json_string_member(data, "delta");
    text_seen_ = delta && !delta->empty();
    return text_seen_;
  }
  if (type == "response.output_item.added" || type == "response.output_item.done") {
    const Json* item = json_member(data, "item");
    const bool call = item != nullptr && json_string_member(*item, "type") == "function_call";
    // A function call counts from ".added" on, a message only at ".done", once its content can be
    // checked for text.
    text_seen_ = item != nullptr && (call || (type.ends_with(".done") && is_output(*item)));
    return text_seen_;
  }
  if (type == "error") {
    failure_ = event.data;
    return true;
  }
  if (type == "response.failed") {
    const Json* response = json_member(data, "response");
    const Json* error = response == nullptr ? nullptr : json_member(*response, "error");
    // Without an error object the whole event data is kept, so failed_event() holds either way.
    failure_ = error != nullptr && error->is_object() ? error->dump() : event.data;
    return true;
  }
  if (type == "response.incomplete") {
    const Json* response = json_member(data, "response");
    const Json* details =
        response == nullptr ? nullptr : json_member(*response, "incomplete_details");
    if (details != nullptr) incomplete_reason_ = json_string_member(*details, "reason");
    return true;
  }
  if (type == "response.completed") {
    const Json* response = json_member(data, "response");
    text_seen_ = response != nullptr && holds_output(json_member(*response, "output"));
    return true;
  }
  return false;
}

}  // namespace cxa::providercheck
