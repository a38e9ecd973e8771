// The floor for the window benchmark: the least a WebKitGTK window can do
// to show Chinese text. One window, one web view with the same ephemeral
// context as the app, a two-line page from a string with the page's own
// typeface stack, and the app's way of reporting the first paint: after the
// next frame, a message on the "cxaRenderProbe" channel, printed on standard
// error as "render-probe {epochNs, timeOrigin, renderMs, refreshMs}", then
// the program ends. scripts/bench-window runs it beside the app.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<style>
  body { font-family: Inter, 'SF Pro Text', 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif;
         margin: 24px; }
</style></head>
<body>
<p>Codex 安装与配置助手</p>
<p>检查系统环境，下载安装包，配置服务线路。</p>
<script>
  requestAnimationFrame(() => setTimeout(() => {
    const report = { timeOrigin: performance.timeOrigin, renderMs: performance.now(),
                     refreshMs: null };
    window.webkit.messageHandlers.cxaRenderProbe.postMessage(JSON.stringify(report));
  }, 0));
</script>
</body></html>)";

void on_report(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result,
               gpointer /*unused*/) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t epoch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* text = jsc_value_to_string(value);
  const std::string report = text != nullptr ? text : "{}";
  g_free(text);
  // The page's report is one JSON object; the receipt time goes in front.
  std::cerr << "render-probe {\"epochNs\":" << epoch_ns << ',' << report.substr(1) << '\n'
            << std::flush;
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::cxaRenderProbe", G_CALLBACK(&on_report),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "cxaRenderProbe");

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);

  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();

  g_object_unref(context);
  return 0;
}
