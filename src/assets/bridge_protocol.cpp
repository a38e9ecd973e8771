/*
 * Turns the text of a page call into a checked command name and argument object, and turns answers
 * and events back into text. Incoming text goes through parse_json and then read_call, and
 * malformed input comes back as an error value. Outgoing values all pass through json_text, so a
 * string with broken UTF-8 in a command's result cannot make a reply or an event throw.
 */
#include "assets/bridge_protocol.hpp"

#include "core/json_parse.hpp"

namespace cxa::bridge {
namespace {

std::expected<BridgeCall, std::string> read_call(Json& message) {
  if (!message.is_object()) return std::unexpected("bridge: a call must be a JSON object");
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    return std::unexpected("bridge: the command name must be a string");
  }
  BridgeCall call{command->get<std::string>(), Json::object()};
  // A missing or null "args" leaves the empty object set above, so {"command":"x"} gives {} while
  // "args":[] is refused.
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return std::unexpected("bridge: the arguments must be a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace

std::expected<BridgeCall, std::string> parse_call(std::string_view text) {
  auto message = parse_json(text);
  if (!message) return std::unexpected("bridge: the call is not JSON");
  return read_call(*message);
}

std::string json_text(const Json& value) {
  // The indent of -1 keeps the dump on one line, which event_stream_message depends on.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string reply_text(const Answer& answer) {
  Json reply = Json::object();
  reply["ok"] = answer.succeeded();
  reply["value"] = answer.value;
  return json_text(reply);
}

std::string fault_reply_text(std::string_view fault) {
  return reply_text(Answer{Answer::Kind::bridge_fault, Json(fault)});
}

std::string event_delivery_script(std::string_view event, const Json& payload) {
  // JSON is a subset of JavaScript expressions, so both texts are literals.
  return "(function (bridge) { if (bridge) bridge.__deliver(" + json_text(Json(event)) + ", " +
         json_text(payload) + "); })(window.__CODEX_BRIDGE__);";
}

std::string event_stream_message(std::string_view event, const Json& payload) {
  Json message = Json::object();
  message["event"] = event;
  message["payload"] = payload;
  // One "data:" line: the dump has no raw line breaks.
  return "data: " + json_text(message) + "\n\n";
}

}  // namespace cxa::bridge
