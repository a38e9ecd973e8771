#pragma once

#include <webkit2/webkit2.h>

namespace cxa::shell {

// Lets a WebDriver session drive the window: `context` allows automation, and
// each session it starts is told the application's name and version and is
// given `*view` (read when the session asks, so it is the window's own view,
// created with "is-controlled-by-automation") as its browsing context. The
// slot must outlive the context.
void allow_automation(WebKitWebContext* context, WebKitWebView** view);

}  // namespace cxa::shell
