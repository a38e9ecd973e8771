#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/runtime.hpp"
#include "event_hub.hpp"
#include "http_exchange.hpp"
#include "loopback_guard.hpp"

namespace cxa::dev {

// The routes of `serve`: the page's document (with its policy and the
// bridge loaded first), its files, the bridge script, calls as POST and
// events as server-sent events. Requests that do not name this server, and
// calls or streams from another origin, are refused from their head.
class BridgeHandler final : public HttpHandler {
 public:
  BridgeHandler(app::Runtime& runtime, std::shared_ptr<EventHub> events);

  // The port the guard expects in Host and Origin; set once listening.
  void set_port(int port) { guard_.port = port; }
  [[nodiscard]] std::string origin() const { return guard_.origin(); }

  std::optional<Response> screen(const RequestHead& head) override;
  void handle(const RequestHead& head, std::string body, const Reply& reply) override;

 private:
  // The document, the bridge script and the page's files.
  [[nodiscard]] Response page_file(const RequestHead& head) const;
  [[nodiscard]] Response document() const;
  void invoke(const RequestHead& head, const std::string& body, const Reply& reply);
  void open_events(const Reply& reply);

  app::Runtime& runtime_;
  std::shared_ptr<EventHub> events_;
  std::string policy_;
  LoopbackGuard guard_;
};

}  // namespace cxa::dev
