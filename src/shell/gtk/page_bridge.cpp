/*
 * Takes each page call from script message to reply. A call is checked, parsed and parked in
 * pending_ under a fresh id, then offered to the early calls and, if they decline, to the
 * dispatcher. Answers come back by id through the main loop, so pending_ is touched on the main
 * thread only and needs no lock. Events take the same hop but expect no reply.
 */
#include "shell/gtk/page_bridge.hpp"

#include "assets/bridge_protocol.hpp"
#include "assets/bridge_script.hpp"
#include "shell/gtk/app_origin.hpp"
#include "shell/gtk/main_context.hpp"

namespace cxa::shell {
namespace {

// The reply crosses as JSON text; the bridge script parses it.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                const std::string& reply_text) {
  JSCValue* value = jsc_value_new_string(context, reply_text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

}  // namespace

PageBridge::PageBridge(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

// Calls still unanswered hold one reference each on their reply and context; these are dropped
// here without sending anything.
PageBridge::~PageBridge() {
  for (auto& [id, pending] : pending_) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }
}

bool PageBridge::install(WebKitUserContentManager* manager) {
  const std::string channel(bridge::kMessageHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          manager, channel.c_str(), nullptr)) {
    return false;
  }
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&PageBridge::on_message), this);

  std::string source = bridge::webkit_bridge_script();
  // The early names are read once, while the script is built, so early calls set after this point
  // would not be started by the page.
  if (early_ != nullptr) source += "\n" + bridge::prefetch_script(early_->names());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return true;
}

gboolean PageBridge::on_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<PageBridge*>(self)->receive(message, reply);
  // TRUE tells WebKit that the message is handled; the reply itself may follow later, as long as a
  // reference to it is held.
  return TRUE;
}

// Each path that stops before the call is parked sends a fault at once, so the page's call does
// not stay open. The origin is checked first, before any of the message is read.
void PageBridge::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  // Calls are answered only while the main frame shows the app's own page;
  // a page from anywhere else never reaches a command.
  if (!shows_app_page()) {
    send_reply(reply, context,
               bridge::fault_reply_text("bridge: calls are answered only for the "
                                        "app's own page"));
    return;
  }
  if (!jsc_value_is_string(message)) {
    send_reply(reply, context, bridge::fault_reply_text("bridge: a call must be JSON text"));
    return;
  }
  gchar* text = jsc_value_to_string(message);
  auto call = bridge::parse_call(text != nullptr ? std::string_view(text) : std::string_view());
  g_free(text);
  if (!call) {
    send_reply(reply, context, bridge::fault_reply_text(call.error()));
    return;
  }

  const std::uint64_t id = next_id_++;
  // The answer usually comes after this handler has returned, so both objects need a reference of
  // their own. The entry must exist before the call is handed on, because answer() finds the reply
  // only through it.
  pending_.emplace(
      id, PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
  // Answers come from the loop or a worker: hop to the main thread.
  Responder respond = [this, id](const Answer& result) {
    // The text is made on the answering thread, while `result` is still valid; only the id and the
    // finished string cross to the main thread.
    post_to_main([this, id, text = bridge::reply_text(result)] { answer(id, text); });
  };
  // `respond` is not moved here, because a false result falls through to dispatch, which still
  // needs it.
  if (early_ != nullptr && early_->take(call->command, call->args, respond)) return;
  const bool known = dispatcher_.dispatch(call->command, call->args, std::move(respond));
  if (!known) answer(id, bridge::fault_reply_text(unknown_command_fault(call->command)));
}

void PageBridge::answer(std::uint64_t id, const std::string& reply_text) {
  const auto found = pending_.find(id);
  // The first answer removes the entry, so a second one for the same id ends here and a reply is
  // never sent twice.
  if (found == pending_.end()) return;
  // Copied out before the erase, which invalidates `found`; the copy then carries the two
  // references released below.
  const PendingReply pending = found->second;
  pending_.erase(found);
  send_reply(pending.reply, pending.context, reply_text);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

void PageBridge::emit(std::string_view event, const Json& payload) {
  // The script is built on the caller's thread, so `payload` need not outlive the call. The view
  // is checked at delivery: an event queued before the page navigates elsewhere is dropped.
  post_to_main([this, script = bridge::event_delivery_script(event, payload)] {
    if (view_ == nullptr || !shows_app_page()) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

bool PageBridge::shows_app_page() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_origin(uri);
}

}  // namespace cxa::shell
