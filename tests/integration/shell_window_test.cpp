// The desktop window in-process: a test page served from the app's scheme
// under the app's policy drives the bridge object through calls on the main
// thread and the worker pool, faults, command errors and an event. Needs a
// display (scripts/desktop-smoke runs it under xvfb-run); skipped without one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "assets/embedded_assets.hpp"
#include "core/settings.hpp"
#include "core/worker_pool.hpp"
#include "runtime/dispatch.hpp"
#include "shell/gtk/app_origin.hpp"
#include "shell/gtk/shell.hpp"
#include "support/temp_home.hpp"

namespace cxa::test {
namespace {

// The script order matters. The classic early script blocks parsing, so its violation listener is
// in place before the inline script is refused; the module is deferred until the document is
// parsed, so it runs after both.
constexpr const char* kTestPage = R"HTML(<!doctype html>
<html lang="zh-CN"><head><meta charset="UTF-8"><title>shell test</title>
<script src="/early.js"></script>
<script>window.inlineRan = true;</script>
<script type="module" crossorigin src="/assets/scenario.js"></script>
</head><body><div id="root"></div></body></html>)HTML";

// Runs before the page's inline script, so it sees the policy refuse it.
constexpr const char* kEarlyScript = R"JS(
window.bridgeSeenEarly = typeof window.__CODEX_BRIDGE__;
window.violations = [];
document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
)JS";

// `settle` turns either outcome of a call into a plain object, so an expected rejection is
// recorded instead of ending the module. The assignment to the bridge needs its `try` because
// module code is strict, where writing a read-only property throws. The final `report` call sends
// everything as one JSON string, which the test waits for.
constexpr const char* kScenario = R"JS(
const bridge = window.__CODEX_BRIDGE__;
const settle = (promise) =>
  promise.then((value) => ({ resolved: value }), (error) => ({ rejected: error }));
const results = { bridgeSeenEarly: window.bridgeSeenEarly, keys: Object.keys(bridge) };
results.textFaces = getComputedStyle(document.documentElement).getPropertyValue('--system-text-faces').trim();
try { window.__CODEX_BRIDGE__ = null; } catch (error) { /* read-only */ }
results.replaced = window.__CODEX_BRIDGE__ !== bridge;

results.mainThread = await settle(bridge.invoke('echo', { text: '你好' }));
results.workerPool = await settle(bridge.invoke('echo_later', { text: 'later' }));
results.concurrent = await Promise.all(
  ['1', '2', '3', '4', '5', '6', '7', '8'].map((text) => bridge.invoke('echo_later', { text })));
results.unknown = await settle(bridge.invoke('no_such_command'));
results.missingArgument = await settle(bridge.invoke('echo'));
results.workerMissingArgument = await settle(bridge.invoke('echo_later', { text: 5 }));
results.commandError = await settle(bridge.invoke('refuse'));
results.nameNotString = await settle(bridge.invoke(42));

const removed = [];
const unlisten = bridge.listen('install-download-progress', (payload) => removed.push(payload));
unlisten();
const progress = new Promise((resolve) => bridge.listen('install-download-progress', resolve));
await bridge.invoke('emit_progress');
results.event = await progress;
results.removedListenerCalls = removed.length;

results.inlineRan = window.inlineRan === true;
results.violations = window.violations;
await bridge.invoke('report', { results: JSON.stringify(results) });
)JS";

// Serves the three files the scenario needs and nothing for any other path. The transparent
// comparator lets the map be searched with a `string_view` without building a `std::string` first.
std::optional<shell::PageFile> test_page_file(std::string_view path) {
  static const std::map<std::string, shell::PageFile, std::less<>> kFiles = {
      {"/index.html", {kTestPage, "text/html; charset=utf-8"}},
      {"/early.js", {kEarlyScript, "text/javascript; charset=utf-8"}},
      {"/assets/scenario.js", {kScenario, "text/javascript; charset=utf-8"}},
  };
  const auto found = kFiles.find(path);
  if (found == kFiles.end()) return std::nullopt;
  return found->second;
}

// Bound under two names, `echo` and `echo_later`, so the two calls differ in where they are placed
// and not in what they do.
Result<std::string> echo(Context& /*ctx*/, std::string text) { return text; }

Result<void> refuse(Context& /*ctx*/) {
  return fail(AppError::user("test_refused", "测试拒绝。", "the detail"));
}

// The page waits for the call's answer and for the event separately, having added its listener
// beforehand, so the test holds whichever of the two arrives first.
Result<void> emit_progress(Context& ctx) {
  Json payload = Json::object();
  payload["packageId"] = "codex-mac-arm64";
  payload["status"] = "downloading";
  ctx.emit("install-download-progress", payload);
  return {};
}

class ShellWindow : public ::testing::Test {
 protected:
  // Runs once before the first test. `gtk_init_check` reports a missing display by returning
  // false, where `gtk_init` would end the process.
  static void SetUpTestSuite() { has_display_ = gtk_init_check(nullptr, nullptr); }

  void SetUp() override {
    if (!has_display_) GTEST_SKIP() << "no display (scripts/desktop-smoke runs this under xvfb)";
  }

  // Iterates the main loop until `done` holds, then lets queued work
  // (answers already posted) finish; false when the guard gave up first.
  template <class Done>
  static bool run_until(Done done) {
    // The timer's callback writes to this local, so the timer must not outlive the call: it either
    // fired and removed itself or is removed below.
    bool gave_up = false;
    const guint guard = g_timeout_add_seconds(
        120,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &gave_up);
    while (!done() && !gave_up) g_main_context_iteration(nullptr, TRUE);
    // A timer that fired is already gone by its `G_SOURCE_REMOVE`, and removing it a second time
    // would make GLib complain about an unknown source.
    if (!gave_up) g_source_remove(guard);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    return !gave_up;
  }

  static inline bool has_display_ = false;
  TempHome home_;
};

TEST_F(ShellWindow, PageReachesCommandsAndEventsThroughTheBridge) {
  // Declared ahead of the context that points to it and of the dispatcher and window, so it is
  // destroyed after them.
  WorkerPool pool(2);
  Context ctx;
  ctx.settings = default_settings();
  ctx.pool = &pool;

  std::optional<Json> report;
  std::vector<Command> commands = {
      {"echo", Placement::main_thread, bind_command("echo", &echo, {"text"})},
      {"echo_later", Placement::worker_pool, bind_command("echo_later", &echo, {"text"})},
      {"refuse", Placement::main_thread, bind_command("refuse", &refuse, {})},
      {"emit_progress", Placement::worker_pool, bind_command("emit_progress", &emit_progress, {})},
      {"report", Placement::main_thread,
       [&report](Context&, const Json& args) {
         // Parsing with exceptions off yields a discarded value for malformed text, so `report` is
         // set either way and the wait ends; the comparisons then fail instead of the wait running
         // out.
         report = Json::parse(args.value("results", ""), nullptr, false);
         return Answer{Answer::Kind::ok, Json(nullptr)};
       }},
  };
  Dispatcher dispatcher(ctx, std::move(commands));
  shell::Shell window(shell::ShellConfig{shell::main_window_config(), test_page_file,
                                         assets::content_security_policy(ctx.settings),
                                         ":root { --system-text-faces: 'Test Face', serif; }"},
                      dispatcher);
  // Set last because the callback needs the window, and the window needs the dispatcher built on
  // this context. It has to be in place before `open`, since the page may then call
  // `emit_progress`.
  ctx.emit = [&window](std::string_view event, const Json& payload) {
    window.emit(event, payload);
  };
  ASSERT_TRUE(window.open());

  run_until([&] { return report.has_value(); });
  ASSERT_TRUE(report.has_value()) << "the page never reported";
  const Json& r = *report;

  EXPECT_EQ(r["bridgeSeenEarly"], "object");
  EXPECT_EQ(r["keys"], Json::parse(R"(["invoke","listen"])"));
  EXPECT_EQ(r["replaced"], false);
  EXPECT_EQ(r["textFaces"], R"("Test Face", serif)");  // the window's style sheet reached the page

  EXPECT_EQ(r["mainThread"], Json::parse(R"({"resolved":"你好"})"));
  EXPECT_EQ(r["workerPool"], Json::parse(R"({"resolved":"later"})"));
  // `Promise.all` keeps the order of the calls, not of their completion, so this checks that each
  // answer went back to the call that asked for it.
  EXPECT_EQ(r["concurrent"], Json::parse(R"(["1","2","3","4","5","6","7","8"])"));

  // Calls that never reach a command's own code are rejected with a plain string: an unknown name,
  // a missing or wrongly typed argument, a name that is not text. A command's own error, checked
  // next, arrives as an object with code, message and detail.
  for (const char* fault :
       {"unknown", "missingArgument", "workerMissingArgument", "nameNotString"}) {
    SCOPED_TRACE(fault);
    ASSERT_TRUE(r[fault].contains("rejected")) << r[fault].dump();
    EXPECT_TRUE(r[fault]["rejected"].is_string()) << r[fault].dump();
  }
  EXPECT_EQ(r["commandError"], Json::parse(R"({"rejected":{"code":"test_refused",
      "message":"测试拒绝。","detail":"the detail"}})"));

  EXPECT_EQ(r["event"], Json::parse(R"({"packageId":"codex-mac-arm64","status":"downloading"})"));
  EXPECT_EQ(r["removedListenerCalls"], 0);

  // The document's policy came with it: the inline script was refused.
  EXPECT_EQ(r["inlineRan"], false);
  ASSERT_TRUE(r["violations"].is_array() && !r["violations"].empty()) << r.dump();
  // Only the start is compared because engines may name the narrower directive, `script-src-elem`,
  // for a refused inline script.
  EXPECT_TRUE(r["violations"][0].get<std::string>().starts_with("script-src"));

  EXPECT_STREQ(gtk_window_get_title(window.window("main")), "Codex 安装与配置助手");
  EXPECT_STREQ(webkit_web_view_get_uri(window.view()), "codex-app://app/index.html");

  // A navigation to another origin (a closed local port: nothing leaves the
  // machine) is refused: the view goes back to the app's page, which still
  // answers, instead of failing to load the other one.
  WebKitWebView* view = window.view();
  bool left_the_app = false;
  const gulong failed = g_signal_connect(
      view, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
        // FALSE lets WebKit's default handling go on; the handler only records that a load was
        // attempted and failed.
        return FALSE;
      }),
      &left_the_app);
  webkit_web_view_load_uri(view, "https://127.0.0.1:9/");
  run_until([&] { return left_the_app || shell::is_app_origin(webkit_web_view_get_uri(view)); });
  EXPECT_FALSE(left_the_app);
  EXPECT_STREQ(webkit_web_view_get_uri(view), "codex-app://app/index.html");

  report.reset();
  // The inner quotes make the argument valid JSON text, which the `report` command parses into the
  // string "still here". Clearing `report` first ensures the wait ends on this answer and not on
  // the scenario's.
  const std::string still_here =
      "window.__CODEX_BRIDGE__.invoke('report', { results: '\"still here\"' });";
  webkit_web_view_evaluate_javascript(view, still_here.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  run_until([&] { return report.has_value(); });
  EXPECT_EQ(report, Json("still here"));
  // The handler points at the local flag, which is destroyed before the window, so it is
  // disconnected while both exist.
  g_signal_handler_disconnect(view, failed);
}

}  // namespace
}  // namespace cxa::test
