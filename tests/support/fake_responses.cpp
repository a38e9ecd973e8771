/*
 * Plays a Responses endpoint on an HTTPS test server and reads back what clients sent to it. Both
 * constructors end in install(), which renders the event stream once and registers a handler that
 * answers each POST with that same text. requests() and posts() keep no state of their own: they
 * convert a fresh copy of the server's record on each call, so a result shows only what had
 * arrived by then.
 */
#include "support/fake_responses.hpp"

#include <utility>

namespace cxa::test {

// The object check comes first because value() throws on other JSON types, including the discarded
// value left by a body that was not JSON.
std::string SeenRequest::model() const {
  return body.is_object() ? body.value("model", std::string()) : std::string();
}

// Absent and non-boolean both give nullopt, so a test can tell them from an explicit false.
std::optional<bool> SeenRequest::stream() const {
  const Json* value = json_member(body, "stream");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::vector<std::string> SeenRequest::tool_names() const {
  std::vector<std::string> names;
  const Json* tools = json_member(body, "tools");
  if (tools == nullptr || !tools->is_array()) return names;
  for (const Json& tool : *tools) {
    if (!tool.is_object()) continue;
    // An entry with neither key still adds an empty string, so the result has one name per object
    // in the list.
    names.push_back(tool.contains("name") ? tool.value("name", "") : tool.value("type", ""));
  }
  return names;
}

std::string responses_event_stream(std::string_view answer) {
  const std::string id = "resp_fake_1";
  const std::string item_id = "msg_fake_1";
  const Json message_done = {
      {"type", "message"},
      {"id", item_id},
      {"role", "assistant"},
      {"status", "completed"},
      {"content", Json::array({{{"type", "output_text"}, {"text", answer}}})},
  };
  const Json events[] = {
      {{"type", "response.created"}, {"response", {{"id", id}, {"status", "in_progress"}}}},
      {{"type", "response.output_item.added"},
       {"output_index", 0},
       {"item",
        {{"type", "message"},
         {"id", item_id},
         {"role", "assistant"},
         {"status", "in_progress"},
         {"content", Json::array()}}}},
      {{"type", "response.output_text.delta"},
       {"item_id", item_id},
       {"output_index", 0},
       {"content_index", 0},
       {"delta", answer}},
      {{"type", "response.output_item.done"}, {"output_index", 0}, {"item", message_done}},
      {{"type", "response.completed"},
       {"response",
        {{"id", id},
         {"status", "completed"},
         {"usage",
          {{"input_tokens", 1},
           {"input_tokens_details", nullptr},
           {"output_tokens", 1},
           {"output_tokens_details", nullptr},
           {"total_tokens", 2}}}}}},
  };
  std::string stream;
  for (const Json& event : events) {
    stream += "event: " + event["type"].get<std::string>() + "\n";
    // dump() without an indent escapes line breaks in the answer, so the JSON fits on one data
    // line; the blank line after it ends the event. Text that is not valid UTF-8 makes dump()
    // throw.
    stream += "data: " + event.dump() + "\n\n";
  }
  return stream;
}

// server_ is set from owned_, so owned_ must stay declared before it.
FakeResponses::FakeResponses(Options options)
    : owned_(std::make_unique<HttpsServer>()),
      server_(owned_.get()),
      prefix_(std::move(options.prefix)),
      answer_(std::move(options.answer)) {
  install();
}

// owned_ stays empty here, and the caller's server must outlive this object.
FakeResponses::FakeResponses(HttpsServer& server, Options options)
    : server_(&server), prefix_(std::move(options.prefix)), answer_(std::move(options.answer)) {
  install();
}

void FakeResponses::install() {
  // The handler holds its own copy of the stream and does not touch this object, so it can run on
  // the server's connection threads without a lock.
  server_->route(
      responses_path(),
      [stream = responses_event_stream(answer_)](const RecordedRequest& request) -> Reply {
        if (request.method != "POST") return Reply::text(405, "POST only\n");
        return Reply{.headers = {{"Content-Type", "text/event-stream"}}, .body = stream};
      });
}

FakeResponses::~FakeResponses() = default;

std::string FakeResponses::base_url() const { return server_->base_url() + prefix_; }

std::string FakeResponses::responses_path() const { return prefix_ + "/responses"; }

std::vector<SeenRequest> FakeResponses::requests() const {
  std::vector<SeenRequest> seen;
  for (const RecordedRequest& request : server_->requests()) {
    // The last argument turns parse exceptions off; an empty body therefore gives a discarded
    // value too.
    seen.push_back({.method = request.method,
                    .path = request.path,
                    .authorization = request.header("Authorization"),
                    .body = Json::parse(request.body, nullptr, false)});
  }
  return seen;
}

std::vector<SeenRequest> FakeResponses::posts() const {
  std::vector<SeenRequest> found;
  // requests() returns a fresh vector, so moving entries out of it leaves the server's record
  // whole.
  for (SeenRequest& request : requests()) {
    if (request.method == "POST" && request.path == responses_path()) {
      found.push_back(std::move(request));
    }
  }
  return found;
}

}  // namespace cxa::test
