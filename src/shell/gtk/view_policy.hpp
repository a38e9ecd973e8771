#pragma once

#include <webkit2/webkit2.h>

namespace cxa::shell {

// Keeps the view on the app's own page: navigation to any other origin is
// refused (links leave only through the open_url command), no new window
// opens, and the context menu appears only where it edits or copies text.
void apply_view_policy(WebKitWebView* view);

}  // namespace cxa::shell
