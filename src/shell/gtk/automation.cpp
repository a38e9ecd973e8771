#include "shell/gtk/automation.hpp"

#include <charconv>
#include <string>

#include "core/identity.hpp"

namespace cxa::shell {
namespace {

// The version's numbers ("0.1.3"), as the session reports them to the driver.
void set_version(WebKitApplicationInfo* info) {
  guint64 parts[3] = {0, 0, 0};
  const std::string_view text = kAppVersion;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (guint64& part : parts) {
    const auto [next, ec] = std::from_chars(at, end, part);
    if (ec != std::errc{} || next == end) break;
    at = next + 1;
  }
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
}

// The driver asks for a browsing context: the window's view, never a new one.
WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer slot) {
  return *static_cast<WebKitWebView**>(slot);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer slot) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kAppIdentifier).c_str());
  set_version(info);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), slot);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView** view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), view);
}

}  // namespace cxa::shell
