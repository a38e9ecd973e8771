#include "bridge_handler.hpp"

#include <utility>

#include "assets/bridge_protocol.hpp"
#include "assets/bridge_script.hpp"
#include "assets/embedded_assets.hpp"
#include "response_body.hpp"
#include "served_document.hpp"

namespace cxa::dev {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
// Comment lines keep quiet event streams open through anything in between.
constexpr const char* kStreamKeepAlive = ": keep-alive\n\n";

Response with_body(std::string body, std::string_view type) {
  return Response{
      .status = 200, .content_type = std::string(type), .headers = {}, .body = std::move(body)};
}

Response damaged_page() { return text_response(500, "the embedded page is damaged"); }

Response asset_response(const RequestHead& head) {
  const assets::Asset* asset = assets::find_asset(head.path());
  if (asset == nullptr) return text_response(404, "no such file");
  const std::string* accept_encoding = head.field("accept-encoding");
  // The stored Brotli bytes go out as they are to a client that takes them.
  if (accept_encoding != nullptr && accepts_brotli(*accept_encoding)) {
    Response res = with_body(std::string(asset->brotli.begin(), asset->brotli.end()), asset->mime);
    res.headers = {{"Content-Encoding", "br"}, {"Vary", "Accept-Encoding"}};
    return res;
  }
  auto body = assets::decompress(*asset);
  if (!body) return damaged_page();
  Response res = with_body(std::move(*body), asset->mime);
  res.headers = {{"Vary", "Accept-Encoding"}};
  return res;
}

}  // namespace

BridgeHandler::BridgeHandler(app::Runtime& runtime, std::shared_ptr<EventHub> events)
    : runtime_(runtime),
      events_(std::move(events)),
      // A page on a loopback port can be framed by any site the browser
      // has open; nothing may embed this one.
      policy_(assets::content_security_policy(runtime.context().settings) +
              "; frame-ancestors 'none'") {}

std::optional<Response> BridgeHandler::screen(const RequestHead& head) {
  const std::string* host = head.field("host");
  if (host == nullptr || !guard_.is_own_host(*host)) {
    return text_response(403, "requests must name " + guard_.authority());
  }
  const std::string* origin = head.field("origin");
  if (!guard_.may_reach_bridge(head.path(), head.method, origin != nullptr,
                               origin != nullptr ? *origin : std::string())) {
    return text_response(403, "calls are accepted only from " + guard_.origin());
  }
  return std::nullopt;
}

void BridgeHandler::handle(const RequestHead& head, std::string body, const Reply& reply) {
  if (head.method == "POST" && head.path() == bridge::kInvokePath) {
    invoke(head, body, reply);
  } else if (head.method == "GET" && head.path() == bridge::kEventsPath) {
    open_events(reply);
  } else {
    reply.send(page_file(head));
  }
}

Response BridgeHandler::page_file(const RequestHead& head) const {
  const std::string_view path = head.path();
  if (head.method != "GET" && head.method != "HEAD") return text_response(404, "no such route");
  if (path == bridge::kScriptPath) {
    return with_body(bridge::http_bridge_script(), "text/javascript; charset=utf-8");
  }
  if (path == "/" || path == "/index.html") return document();
  if (path.starts_with("/assets/")) return asset_response(head);
  return text_response(404, "no such route");
}

Response BridgeHandler::document() const {
  const assets::Asset* asset = assets::find_asset("/index.html");
  auto html = asset != nullptr ? assets::decompress(*asset) : std::nullopt;
  if (!html) return damaged_page();
  Response res =
      with_body(with_bridge_script(*html, bridge::kScriptPath), "text/html; charset=utf-8");
  res.headers = {{"Content-Security-Policy", policy_}, {"X-Frame-Options", "DENY"}};
  return res;
}

// The Host and the Origin were checked from the head, before the body was
// read (screen).
void BridgeHandler::invoke(const RequestHead& head, const std::string& body, const Reply& reply) {
  const std::string* content_type = head.field("content-type");
  if (content_type == nullptr || !is_json_content_type(*content_type)) {
    reply.send(text_response(415, "calls must be application/json"));
    return;
  }
  auto call = bridge::parse_call(body);
  if (!call) {
    reply.send(with_body(bridge::fault_reply_text(call.error()), kJsonType));
    return;
  }
  // The dispatcher runs main-thread commands one at a time, as the window
  // does, and answers from its own threads.
  const bool known =
      runtime_.dispatcher().dispatch(call->command, call->args, [reply](const Answer& answer) {
        reply.send(with_body(bridge::reply_text(answer), kJsonType));
      });
  if (!known) {
    reply.send(
        with_body(bridge::fault_reply_text(unknown_command_fault(call->command)), kJsonType));
  }
}

void BridgeHandler::open_events(const Reply& reply) {
  Response head = with_body({}, "text/event-stream");
  head.headers = {{"Cache-Control", "no-store"}};
  // Added before the response head goes out, so a page that waits for the
  // stream to open misses no event.
  events_->add(reply.open_stream(std::move(head), kStreamKeepAlive));
}

}  // namespace cxa::dev
