/*
 * Builds one GTK window around one WebKit view, runs the main loop and takes both down again.
 * open() goes from the inside out: the context and its scheme, then the content manager with its
 * channels and style sheet, then the view constructed from these, and last the window that holds
 * it. The destroy handler resets window_ and view_, so a null window_ tells run(), window() and
 * the destructor alike that there is no window to use.
 */
#include "shell/gtk/shell.hpp"

#include "shell/gtk/app_origin.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/render_probe.hpp"
#include "shell/gtk/view_policy.hpp"

namespace cxa::shell {

Shell::Shell(ShellConfig config, Dispatcher& dispatcher)
    : config_(std::move(config)),
      scheme_(config_.page_files, config_.content_security_policy),
      bridge_(dispatcher) {}

Shell::~Shell() {
  // Destroying the window emits "destroy", so on_window_destroyed() runs inside this call, while
  // bridge_ still exists.
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

std::expected<void, std::string> Shell::open(app::EarlyCalls* early) {
  const WindowConfig& config = config_.window;
  // Checked before anything is created, so this failure leaves no GTK or WebKit object behind.
  if (!config_.page_files(config.entry_path)) {
    return std::unexpected("the page file " + config.entry_path + " is missing");
  }

  // Ephemeral: the page keeps nothing, so WebKit writes no website data.
  web_context_ = webkit_web_context_new_ephemeral();
  scheme_.register_on(web_context_);
  // view_ is still null here; its address is passed because the view is only created further down.
  if (config_.automation) allow_automation(web_context_, &view_);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge_.set_early_calls(early);
  if (!bridge_.install(content)) {
    // Only the local reference needs dropping; web_context_ stays set and is released by the
    // destructor.
    g_object_unref(content);
    return std::unexpected(std::string("cannot register the page's command channel"));
  }
  install_render_probe(content);
  if (!config_.user_style_sheet.empty()) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        config_.user_style_sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // The context, the content manager and the automation flag are construct-only properties, so
  // they cannot be set on a finished view.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation",
                                            config_.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to both objects by now.
  g_object_unref(content);
  g_object_unref(settings);
  if (view == nullptr) return std::unexpected(std::string("cannot create the web view"));
  view_ = WEBKIT_WEB_VIEW(view);
  apply_view_policy(view_);
  bridge_.set_view(view_);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  // The view asks for the minimum too, so GTK itself never lays the page
  // out smaller, whatever the window manager does with the hints.
  gtk_widget_set_size_request(view, config.min_width, config.min_height);
  // The container takes over the view's floating reference, so view_ is never unreferenced here
  // and the view goes down with the window.
  gtk_container_add(GTK_CONTAINER(window_), view);
  g_signal_connect(window_, "destroy", G_CALLBACK(&Shell::on_window_destroyed), this);

  webkit_web_view_load_uri(view_, app_uri(config.entry_path).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(view);  // keyboard input reaches the page at once
  gtk_window_present(window_);
  return {};
}

GtkWindow* Shell::window(std::string_view label) const {
  return label == config_.window.label ? window_ : nullptr;
}

void Shell::run() {
  if (window_ != nullptr) gtk_main();
}

void Shell::on_window_destroyed(GtkWidget* /*widget*/, gpointer self) {
  auto& shell = *static_cast<Shell*>(self);
  shell.bridge_.set_view(nullptr);
  shell.view_ = nullptr;
  shell.window_ = nullptr;
  // The destructor can get here with no main loop running, and then there is nothing to quit.
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace cxa::shell
