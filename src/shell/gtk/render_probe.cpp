/*
 * Reports the page's start-up timings as one line on standard error, then ends the main loop. It
 * does nothing unless the environment variable is set to "1". The page posts its report as JSON
 * text; on_report stamps it with the wall clock and render_probe_line reduces it to a fixed set of
 * keys.
 */
#include "shell/gtk/render_probe.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "core/json.hpp"
#include "core/json_parse.hpp"

namespace cxa::shell {
namespace {

// A missing key and a value of another type both become null, so the caller's line keeps the key
// either way.
Json number_or_null(const Json& report, const char* key) {
  const auto found = report.find(key);
  return found != report.end() && found->is_number() ? *found : Json(nullptr);
}

void on_report(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result,
               gpointer /*unused*/) {
  // Read before anything else, so the time spent parsing the report does not enter the stamp.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t epoch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  const auto line = render_probe_line(epoch_ns, text != nullptr ? text : "");
  g_free(text);
  // A message that is not a JSON object leaves the loop running, so a later valid report can still
  // end it.
  if (!line) return;
  std::cerr << *line << '\n' << std::flush;
  // gtk_main_quit needs a running main loop; level 0 means there is none to leave.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// The page's start-up phases it names, as numbers; any other key or value is left out.
Json phases_of(const Json& report) {
  // With "phases" as {"script": 12, "layout": "x"} the result is {"script": 12}: here a value that
  // is not a number is dropped, not written as null.
  Json phases = Json::object();
  const auto found = report.find("phases");
  if (found == report.end() || !found->is_object()) return phases;
  for (const char* phase : {"script", "answers", "commit", "layout"}) {
    const Json value = number_or_null(*found, phase);
    if (!value.is_null()) phases[phase] = value;
  }
  return phases;
}

}  // namespace

// For {"renderMs": 40} the line has renderMs 40, null for timeOrigin and refreshMs, and an empty
// phases object.
std::optional<std::string> render_probe_line(std::int64_t epoch_ns, std::string_view text) {
  const auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& report = *parsed;
  Json line = Json::object();
  line["epochNs"] = epoch_ns;
  line["timeOrigin"] = number_or_null(report, "timeOrigin");
  line["renderMs"] = number_or_null(report, "renderMs");
  line["refreshMs"] = number_or_null(report, "refreshMs");
  line["phases"] = phases_of(report);
  return std::string(kRenderProbePrefix) + line.dump();
}

void install_render_probe(WebKitUserContentManager* manager) {
  const char* wanted = std::getenv(std::string(kRenderProbeEnv).c_str());
  if (wanted == nullptr || std::string_view(wanted) != "1") return;
  const std::string channel(kRenderProbeChannel);
  const std::string signal = "script-message-received::" + channel;
  // Connected before the channel is registered, so the handler is in place when the first message
  // can arrive.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&on_report), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, channel.c_str());
}

}  // namespace cxa::shell
