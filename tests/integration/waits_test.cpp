// The backend as the window runs it (one Runtime: event loop, workers,
// dispatcher) on a network where every service is silent: a host that takes
// the request and never answers must not delay any other command, a watch or
// quitting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.hpp"
#include "core/build_target.hpp"
#include "core/identity.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/installer_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond what any of these commands needs on a quiet machine, far below
// the 12-second check bound a blocked thread would add.
constexpr auto kPrompt = 4s;

const char* const kServicePaths[] = {"/", "/api-docs/codex-deepseek-setup.sh", "/api/status",
                                     "/latest/mac-arm64"};

// Events as they arrive, with the time each came.
class TimedEvents {
 public:
  EventSink sink() {
    return [this](std::string_view name, const Json& payload) {
      const std::lock_guard lock(mutex_);
      seen_.push_back({std::string(name), payload, Clock::now()});
    };
  }
  struct Seen {
    std::string name;
    Json payload;
    Clock::time_point at;
  };
  [[nodiscard]] std::vector<Seen> all() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// A fake Mac (sw_vers, zsh and open as fakes) whose five services sit on a
// local server; a test makes them silent or lets them answer.
struct Backend {
  HttpsServer server;
  TempHome home;
  ClearedProxyEnv no_proxies;
  FakeBin bin{home.root() / "bin"};
  TimedEvents events;
  std::unique_ptr<app::Runtime> runtime;

  Backend() {
    bin.add("sw_vers", {.out = "14.5\n"});
    bin.add("zsh");
    bin.add("open");
    app::RuntimeOptions options{.settings = test_settings(server.base_url()),
                                .target = macos_arm64_target(),
                                .platform = {}};
    options.platform.flavor = platform::Flavor::macos;
    options.platform.bin_dir = bin.dir();
    options.platform.applications_root = home.root() / "system";
    runtime = std::make_unique<app::Runtime>(std::move(options));
    runtime->set_event_sink(events.sink());
  }

  void silence_services() {
    for (const char* path : kServicePaths) server.route(path, Reply{.silent = true});
  }

  std::future<Answer> call(std::string_view name, const Json& args = Json::object()) {
    auto answered = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = answered->get_future();
    const bool known = runtime->dispatcher().dispatch(
        name, args, [answered](Answer a) { answered->set_value(std::move(a)); });
    EXPECT_TRUE(known) << name;
    return answer;
  }

  // Destroys the runtime (what quitting the window does); how long it took.
  Clock::duration quit() {
    const auto start = Clock::now();
    runtime.reset();
    return Clock::now() - start;
  }

  [[nodiscard]] fs::path installers() const {
    return home.home() / "Library/Application Support" / std::string(kAppIdentifier) / "installers";
  }
};

// While four refreshes wait on silent hosts (each up to five 12-second
// checks), a pool command and a main-thread command still answer at once,
// and quitting does not wait for the refreshes.
TEST(Waits, CommandsAnswerPromptlyWhileRefreshesWaitOnSilentHosts) {
  Backend backend;
  backend.silence_services();
  std::vector<std::future<Answer>> refreshes;
  for (int i = 0; i < 4; ++i) refreshes.push_back(backend.call("get_system_status"));
  std::this_thread::sleep_for(300ms);  // the refreshes are now on the network

  const struct {
    const char* name;
  } quick[] = {{"get_install_packages"}, {"get_install_session"}, {"read_codex_config"}};
  for (const auto& command : quick) {
    SCOPED_TRACE(command.name);
    std::future<Answer> answer = backend.call(command.name);
    ASSERT_EQ(answer.wait_for(kPrompt), std::future_status::ready);
    EXPECT_TRUE(answer.get().succeeded());
  }
  for (auto& refresh : refreshes) {
    EXPECT_EQ(refresh.wait_for(0s), std::future_status::timeout) << "a silent check answered";
  }
  EXPECT_LT(backend.quit(), kPrompt);
}

// The installer watch checks every three seconds; refreshes waiting on silent
// hosts do not hold its checks back.
TEST(Waits, AnInstallerWatchKeepsItsCadenceWhileRefreshesWait) {
  Backend backend;
  backend.silence_services();
  fs::create_directories(backend.installers());
  const fs::path image = backend.installers() / "Codex-macOS-arm64.dmg";
  { std::ofstream(image, std::ios::binary) << installer_bytes(4096); }
  std::future<Answer> opened =
      backend.call("open_installer", {{"packageId", "codex-mac-arm64"}, {"path", image.string()}});
  ASSERT_EQ(opened.wait_for(kPrompt), std::future_status::ready);
  ASSERT_TRUE(opened.get().succeeded());
  std::vector<std::future<Answer>> refreshes;
  for (int i = 0; i < 4; ++i) refreshes.push_back(backend.call("get_system_status"));

  std::this_thread::sleep_for(10s);
  std::vector<Clock::time_point> checks;
  for (const auto& event : backend.events.all()) {
    if (event.payload.value("status", "") == "installing") checks.push_back(event.at);
  }
  // The launch report, then a check about every three seconds.
  ASSERT_GE(checks.size(), 4U);
  for (std::size_t i = 2; i < checks.size(); ++i) {
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(checks[i] - checks[i - 1]);
    EXPECT_NEAR(static_cast<double>(gap.count()), 3000.0, 1000.0) << "check " << i;
  }
  EXPECT_LT(backend.quit(), kPrompt);
}

// Quitting in the middle of a download ends at once; the partial
// ".download" file stays behind as it does after any interrupted download.
TEST(Waits, QuittingMidDownloadEndsPromptlyAndKeepsThePartialFile) {
  Backend backend;
  const std::string body = installer_bytes(8 << 20);
  backend.server.route("/latest/mac-arm64",
                       Reply{.body = body, .chunk_size = 64 << 10, .chunk_delay = 100ms});
  std::future<Answer> download =
      backend.call("download_install_packages", {{"packageIds", {"codex-mac-arm64"}}});
  const fs::path partial = backend.installers() / "Codex-macOS-arm64.dmg.download";
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline && (!fs::exists(partial) || fs::file_size(partial) == 0)) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(partial));
  EXPECT_LT(backend.quit(), kPrompt);
  EXPECT_TRUE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(backend.installers() / "Codex-macOS-arm64.dmg"));
}

// A download batch of both packages and eighteen refreshes at once, against
// services that answer: every one finishes, and correctly.
TEST(Waits, ADownloadAndEighteenRefreshesAtOnceAllFinish) {
  Backend backend;
  for (const char* path : kServicePaths) backend.server.route(path, Reply::text(200, "ok"));
  const std::string codex = installer_bytes(1 << 20);
  const std::string flclash = installer_bytes(3 << 20);
  backend.server.route("/latest/mac-arm64",
                       Reply{.body = codex, .chunk_size = 64 << 10, .chunk_delay = 5ms});
  backend.server.route("/assets/FlClash-0.8.94-macos-arm64-3acab87e.dmg",
                       Reply{.body = flclash, .chunk_size = 256 << 10, .chunk_delay = 5ms});
  std::future<Answer> download = backend.call(
      "download_install_packages", {{"packageIds", {"codex-mac-arm64", "flclash-mac-arm64"}}});
  std::vector<std::future<Answer>> refreshes;
  for (int i = 0; i < 18; ++i) refreshes.push_back(backend.call("get_system_status"));
  for (auto& refresh : refreshes) {
    ASSERT_EQ(refresh.wait_for(60s), std::future_status::ready);
    const Answer answer = refresh.get();
    ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
    EXPECT_EQ(answer.value["networkChecks"].size(), 5U);
  }
  ASSERT_EQ(download.wait_for(60s), std::future_status::ready);
  const Answer answer = download.get();
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  EXPECT_EQ(read_file(backend.installers() / "Codex-macOS-arm64.dmg"), codex);
  EXPECT_EQ(read_file(backend.installers() / "FlClash-0.8.94-macos-arm64.dmg"), flclash);
}

}  // namespace
}  // namespace cxa::test
