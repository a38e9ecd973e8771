#include "providercheck/responses_stream.hpp"

#include "core/json_parse.hpp"

namespace cxa::providercheck {

http::Next ResponsesStreamWatch::feed(std::string_view bytes) {
  if (body_start_.size() < kKeptStart) {
    body_start_.append(bytes.substr(0, kKeptStart - body_start_.size()));
  }
  for (const SseEvent& event : reader_.feed(bytes)) {
    if (on_event(event)) return http::Next::stop;
  }
  return reader_.overflowed() ? http::Next::stop : http::Next::more;
}

bool ResponsesStreamWatch::on_event(const SseEvent& event) {
  saw_events_ = true;
  if (event.data == "[DONE]") return true;
  const auto parsed = parse_json(event.data);
  const Json data = parsed ? *parsed : Json();
  const std::string type = json_string_member(data, "type").value_or(event.type);

  if (type == "response.output_text.delta") {
    const std::optional<std::string> delta = json_string_member(data, "delta");
    text_seen_ = delta && !delta->empty();
    return text_seen_;
  }
  if (type == "error") {
    failure_ = event.data;
    return true;
  }
  if (type == "response.failed") {
    const Json* response = json_member(data, "response");
    const Json* error = response == nullptr ? nullptr : json_member(*response, "error");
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
  return type == "response.completed";
}

}  // namespace cxa::providercheck
