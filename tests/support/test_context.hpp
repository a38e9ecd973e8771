#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codexconfig/session_index.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "core/worker_pool.hpp"
#include "install/session_state.hpp"
#include "runtime/context.hpp"
#include "support/temp_home.hpp"

namespace cxa::test {

// Settings with every endpoint on `server_base_url` ("https://127.0.0.1:<port>",
// no trailing slash), allowed hosts {"127.0.0.1"} and the test CA trusted:
//   deepseek API / console "<base>/", script "<base>/api-docs/codex-deepseek-setup.sh",
//   docs "<base>/zh-cn/quick_start/agent_integrations/codex/", NewAPI and package
//   server "<base>", NewAPI docs "<base>/docs", mirror "<base>/latest/mac-arm64".
Settings test_settings(const std::string& server_base_url);

// The settings as the developer tool's --settings JSON (every key present).
Json settings_to_dev_json(const Settings& settings);
void write_settings_file(const std::filesystem::path& file, const Settings& settings);

struct RecordedEvent {
  std::string name;
  Json payload;
};

// Collects emitted events; safe to emit from any thread.
class EventRecorder {
 public:
  [[nodiscard]] EventSink sink();
  [[nodiscard]] std::vector<RecordedEvent> events() const;
  [[nodiscard]] std::vector<Json> payloads(std::string_view name) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

struct TestContextOptions {
  // Use the macOS platform forms with the tools in this folder (a FakeBin).
  std::optional<std::filesystem::path> macos_bin_dir{};
  // With macos_bin_dir: where "/Applications" is looked up; default
  // "<temp root>/system".
  std::optional<std::filesystem::path> applications_root{};
  // Report the macOS Apple-silicon build-target values.
  bool macos_target = false;
  // Worker threads for ctx.pool; 0 leaves ctx.pool null.
  unsigned pool_threads = 0;
};

// A Context for one test: a temporary HOME (see TempHome), no proxy
// variables (see ClearedProxyEnv), settings from
// test_settings(), home_dir and app_data_dir inside the temporary home, a
// fresh session store, events recorded in `events`, and optionally the macOS
// platform forms and a worker pool. Not copyable; ctx points into it.
//
//   HttpsServer server;
//   TestContext t(server.base_url());
//   auto result = some_command(t.ctx, ...);
//   EXPECT_EQ(t.events.payloads("install-download-progress").size(), 3u);
class TestContext {
 public:
  explicit TestContext(const std::string& server_base_url, TestContextOptions options = {});
  ~TestContext();
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  TempHome home;
  ClearedProxyEnv no_proxies;
  install::SessionStore session;
  codexconfig::SessionIndex sessions;
  EventRecorder events;
  std::unique_ptr<WorkerPool> pool;
  Context ctx;
};

// One run of the developer tool.
struct DevToolRun {
  int exit_code = -1;  // -1 when killed by a signal or the time-out
  std::string out;
  std::string err;

  // stdout parsed as JSON (discarded value when it is not JSON).
  [[nodiscard]] Json answer() const;
  // The {"event", "payload"} lines of stderr, in order.
  [[nodiscard]] std::vector<Json> events() const;
};

// Environment changes for a child: a value sets, nullopt removes.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// `variables` with `changes` applied (a value sets, none removes), as the
// "NAME=value" entries a child's environment takes.
std::vector<std::string> environment_entries(std::map<std::string, std::string> variables,
                                             const EnvChanges& changes);

// Runs CXA_BIN_DIR "/codex-assistant-dev" with `args`, the current
// environment changed by `env`, standard input from /dev/null; the child is
// killed after `timeout_seconds`.
DevToolRun run_dev_tool(const std::vector<std::string>& args, const EnvChanges& env = {},
                        int timeout_seconds = 120);

// The path of the developer tool.
std::filesystem::path dev_tool_path();

}  // namespace cxa::test
