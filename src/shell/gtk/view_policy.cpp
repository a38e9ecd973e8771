/*
 * Ties the view to the app's origin through three WebKit signal handlers. They share no state and
 * get null as user data; each one answers WebKit through its return value, and the navigation
 * handler also through the decision object.
 */
#include "shell/gtk/view_policy.hpp"

#include "shell/gtk/app_origin.hpp"

namespace cxa::shell {
namespace {

// TRUE tells WebKit that the decision has been made here, so each such path first calls use or
// ignore. A request without a URI is refused like a foreign one.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_app_origin(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: WebKit's own handling
  }
}

// Null means that no view is made for the request.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                     gpointer /*data*/) {
  return nullptr;
}

// A click on a plain link with nothing selected makes both tests false, so TRUE suppresses the
// menu; in a text field FALSE lets WebKit show its own.
gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* /*menu*/, GdkEvent* /*event*/,
                         WebKitHitTestResult* hit, gpointer /*data*/) {
  const bool edits_or_copies = webkit_hit_test_result_context_is_editable(hit) ||
                               webkit_hit_test_result_context_is_selection(hit);
  return edits_or_copies ? FALSE : TRUE;  // TRUE: no menu
}

}  // namespace

void apply_view_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace cxa::shell
