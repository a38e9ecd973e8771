#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "runtime/dispatch.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_files.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/window_config.hpp"

namespace cxa::shell {

struct ShellConfig {
  WindowConfig window;
  PageFiles page_files;
  std::string content_security_policy;
  // A user style sheet for the page (the system's faces); none when empty.
  std::string user_style_sheet;
  // A WebDriver session may drive the window (tests only).
  bool automation = false;
};

// The desktop window: one GTK window holding one web view that shows the
// page from the app's own scheme, with the bridge to the dispatcher.
// GTK must be initialised first; everything but emit() runs on the main thread.
class Shell {
 public:
  Shell(ShellConfig config, Dispatcher& dispatcher);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the window from its configuration and starts loading the entry
  // page. A diagnostic when that is not possible.
  std::expected<void, std::string> open(app::EarlyCalls* early = nullptr);

  // The window with `label`; null when there is none (or it was closed).
  [[nodiscard]] GtkWindow* window(std::string_view label) const;
  [[nodiscard]] WebKitWebView* view() const { return view_; }

  // Broadcasts an event to the page. Any thread.
  void emit(std::string_view event, const Json& payload) { bridge_.emit(event, payload); }

  // Runs the event loop until the window is closed.
  void run();

 private:
  static void on_window_destroyed(GtkWidget* widget, gpointer self);

  ShellConfig config_;
  PageScheme scheme_;
  PageBridge bridge_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace cxa::shell
