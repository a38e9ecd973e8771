#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "runtime/dispatch.hpp"

// The wire format between the page's bridge object and a transport (the
// desktop shell's script messages, the developer tool's loopback HTTP).
// Both transports carry the same texts, so the page sees one contract.
namespace cxa::bridge {

// One page call as the bridge script sends it: {"command": NAME, "args": {...}}.
struct BridgeCall {
  std::string command;
  Json args;  // always an object; a missing or null "args" becomes {}
};

// Reads a call; a plain fault text (the page's rejection value) when the
// message is not a call.
std::expected<BridgeCall, std::string> parse_call(std::string_view text);

// The reply the bridge script settles: {"ok": true, "value": result} resolves
// with the result; {"ok": false, "value": rejection} rejects with the
// rejection (a UiError object, or a plain string for bridge faults).
std::string reply_text(const Answer& answer);
std::string fault_reply_text(std::string_view fault);

// JSON text that never throws: bytes that are not UTF-8 become U+FFFD.
std::string json_text(const Json& value);

// The script that hands one event to the page's listeners (desktop shell).
std::string event_delivery_script(std::string_view event, const Json& payload);

// One server-sent-events message carrying an event (developer tool).
std::string event_stream_message(std::string_view event, const Json& payload);

}  // namespace cxa::bridge
