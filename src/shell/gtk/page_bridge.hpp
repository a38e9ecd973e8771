#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/early_calls.hpp"
#include "core/json.hpp"
#include "runtime/dispatch.hpp"

namespace cxa::shell {

// Carries page calls to the dispatcher and answers and events back to the
// page. The bridge script (window.__CODEX_BRIDGE__) is injected at document
// start; calls arrive as script messages with a reply; answers and events are
// handed to WebKit on the main thread only.
//
// Main-thread only, except emit(). It must outlive every call it dispatches
// (the app keeps it until the process ends).
class PageBridge {
 public:
  explicit PageBridge(Dispatcher& dispatcher);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Installs the bridge script and the message channel; with early calls
  // set, the script also starts the page's calls of the same names at
  // document start. False when the channel cannot be registered.
  [[nodiscard]] bool install(WebKitUserContentManager* manager);

  // The view whose main frame decides whether calls are answered; null once
  // the view is gone.
  void set_view(WebKitWebView* view) { view_ = view; }

  // A call one of `early`'s calls answers is not dispatched again. `early`
  // must outlive the bridge; set it before install().
  void set_early_calls(app::EarlyCalls* early) { early_ = early; }

  // Broadcasts an event to the page's listeners. Any thread.
  void emit(std::string_view event, const Json& payload);

 private:
  struct PendingReply {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
  };

  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  void answer(std::uint64_t id, const std::string& reply_text);
  [[nodiscard]] bool shows_app_page() const;

  Dispatcher& dispatcher_;
  app::EarlyCalls* early_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, PendingReply> pending_;
};

}  // namespace cxa::shell
