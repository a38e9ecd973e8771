/*
 * Runs get_system_status from end to end against a local HTTPS server, fake command-line programs
 * and a temporary home. Services answers the network checks and counts overlapping requests;
 * FakeMacStatus builds a macOS context on top of it. The tests adjust that setup before the call,
 * then look at the returned status, the server's request log or the files on disk. They separate
 * problems that are reported inside a successful status from those that fail the whole call.
 */
#include "inspect/system_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/build_target.hpp"
#include "inspect/commands.hpp"
#include "inspect/writable_dir.hpp"
#include "install/workspace.hpp"
#include "platform/candidates.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::inspect {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers 200 on every path the five checks use; the DeepSeek API base is
// moved to its own path so that the first two checks can be told apart.
struct Services {
  test::HttpsServer server;
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};

  Services() {
    for (const char* path : {"/", "/deepseek/", "/api-docs/codex-deepseek-setup.sh", "/api/status",
                             "/latest/mac-arm64"}) {
      server.route(path, [this](const test::RecordedRequest&) {
        // A request that runs alone sees 1 here. If a second one arrives before the first is done,
        // it sees 2, and the peak below keeps that 2 even after both have finished.
        const int now = ++in_flight;
        // A failed compare_exchange_weak reloads `most`, so the loop tries again only while this
        // request's count is still above the stored peak. A plain store could overwrite a higher
        // peak set by another handler thread.
        int most = most_in_flight.load();
        while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
        }
        // Widens the window in which an overlapping check would be seen.
        std::this_thread::sleep_for(50ms);
        --in_flight;
        return test::Reply::text(200, "ok");
      });
    }
  }
};

struct FakeMacStatus {
  // Member order matters: the context takes the base URL of the running server, and the fake bin
  // directory lies under the context's temporary home, so each member needs the one before it.
  Services services;
  test::TestContext t{services.server.base_url(), {.macos_target = true}};
  test::FakeBin bin{t.home.root() / "bin"};

  FakeMacStatus() {
    t.ctx.settings.deepseek_api_base_url = services.server.url("/deepseek/");
    t.ctx.platform.flavor = platform::Flavor::macos;
    t.ctx.platform.bin_dir = bin.dir();
    // Points the system application folder into the temporary home, so that applications installed
    // on the machine running the tests do not affect the result.
    t.ctx.platform.applications_root = t.home.root() / "system";
  }
};

std::vector<std::string> request_paths(const test::HttpsServer& server) {
  std::vector<std::string> paths;
  for (const auto& request : server.requests()) paths.push_back(request.path);
  return paths;
}

TEST(SystemStatus, ReportsTheWholePictureInItsShape) {
  FakeMacStatus mac;
  // The trailing newline is part of the fake output; the expected osVersion below is "14.5"
  // without it, and the same holds for the codex version line.
  mac.bin.add("sw_vers", {.out = "14.5\n"});
  const auto codex = test::FakeBin(platform::system_path(mac.t.ctx.platform, "/usr/local/bin"))
                         .add("codex", {.out = "codex-cli 0.46.0\n"});
  const auto base = mac.services.server.base_url();

  const auto status = test::run_task(get_system_status(mac.t.ctx));
  ASSERT_TRUE(status) << status.error().display_text();
  // Asked for separately to learn the directories, so that the expected JSON does not spell out
  // the workspace layout.
  const auto workspace = install::install_workspace(mac.t.ctx);
  ASSERT_TRUE(workspace);

  const auto check = [](const char* name, std::string url) {
    return Json{
        {"name", name}, {"url", std::move(url)}, {"reachable", true}, {"message", "HTTP 200 OK"}};
  };
  const Json expected = {
      {"osName", "macOS"},
      {"osVersion", "14.5"},
      {"arch", "aarch64"},
      {"supported", true},
      {"supportMessage", "当前系统在首版支持范围内。"},
      {"downloadsDir", workspace->installers_dir.string()},
      {"codexInstalled", true},
      {"codexPath", codex.string()},
      {"codexVersion", "codex-cli 0.46.0"},
      {"configDir", mac.t.home.codex_home().string()},
      {"configWritable", true},
      {"networkChecks",
       Json::array({check("Codex 快捷下载源", base), check("DeepSeek API", base + "/deepseek/"),
                    check("DeepSeek 配置脚本", base + "/api-docs/codex-deepseek-setup.sh"),
                    check("NewAPI", base + "/api/status"),
                    check("Codex 安装包", base + "/latest/mac-arm64")})},
  };
  // Comparing the indented dumps pins the whole shape, extra or missing keys included, and lets a
  // mismatch show up as a line-by-line difference.
  EXPECT_EQ(Json(*status).dump(2), expected.dump(2));
  EXPECT_TRUE(fs::is_directory(workspace->logs_dir));
}

TEST(SystemStatus, DegradesWhenNothingIsFound) {
  Services services;
  test::TestContext t(services.server.base_url());  // this system's forms and target
  t.ctx.settings.deepseek_api_base_url = services.server.url("/deepseek/");
  t.ctx.platform.bin_dir = t.home.root() / "empty-bin";  // no sw_vers, no zsh
  t.ctx.platform.flavor = platform::Flavor::macos;
  t.ctx.platform.applications_root = t.home.root() / "system";
  // Guards the check further down: the Codex home must be missing now for its later existence to
  // prove that the call created it.
  ASSERT_FALSE(fs::exists(t.home.codex_home()));

  const auto status = test::run_task(get_system_status(t.ctx));
  ASSERT_TRUE(status) << status.error().display_text();
  const Json json = *status;
  // The target was not replaced in this test, so these fields are compared with the context's own
  // values instead of the fixed macOS texts.
  EXPECT_EQ(json["osName"], t.ctx.target.os_name);
  EXPECT_EQ(json["arch"], t.ctx.target.arch);
  EXPECT_EQ(json["supported"], t.ctx.target.supported);
  EXPECT_EQ(json["supportMessage"], t.ctx.target.support_message);
  EXPECT_EQ(json["osVersion"], "版本未知");
  EXPECT_EQ(json["codexInstalled"], false);
  EXPECT_TRUE(json["codexPath"].is_null());
  EXPECT_TRUE(json["codexVersion"].is_null());
  EXPECT_EQ(json["configWritable"], true);
  EXPECT_TRUE(fs::is_directory(t.home.codex_home()));
  EXPECT_FALSE(fs::exists(t.home.codex_home() / kWriteProbeName));
}

TEST(SystemStatus, UnwritableCodexHomeIsReportedNotFailed) {
  FakeMacStatus mac;
  // With a regular file at this path the directory cannot be created, so the write probe fails.
  // That ends up as config_writable false in a status that is otherwise returned as usual.
  test::write_file(mac.t.home.codex_home(), "a file where the directory should be");

  const auto status = test::run_task(get_system_status(mac.t.ctx));
  ASSERT_TRUE(status) << status.error().display_text();
  EXPECT_FALSE(status->config_writable);
  EXPECT_EQ(status->config_dir, mac.t.home.codex_home().string());
}

TEST(SystemStatus, ChecksRunOneAfterAnotherInTheirOrder) {
  FakeMacStatus mac;
  // The NewAPI relay is down: its check fails, the next one still runs.
  mac.t.ctx.settings.newapi_base_url = "https://127.0.0.1:1";

  const auto status = test::run_task(get_system_status(mac.t.ctx));
  ASSERT_TRUE(status) << status.error().display_text();
  // The path /api/status is absent because that check went to the unreachable address, not to this
  // server. The Codex package request after it shows that one failure does not stop the sequence.
  EXPECT_EQ(request_paths(mac.services.server),
            (std::vector<std::string>{"/", "/deepseek/", "/api-docs/codex-deepseek-setup.sh",
                                      "/latest/mac-arm64"}));
  // A peak of 1 means that no two handlers were ever active together, so each check waited for the
  // one before it.
  EXPECT_EQ(mac.services.most_in_flight.load(), 1);
  std::vector<std::string> names;
  std::vector<bool> reachable;
  for (const auto& check : status->network_checks) {
    names.push_back(check.name);
    reachable.push_back(check.reachable);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Codex 快捷下载源", "DeepSeek API",
                                             "DeepSeek 配置脚本", "NewAPI", "Codex 安装包"}));
  EXPECT_EQ(reachable, (std::vector<bool>{true, true, true, false, true}));
  // The failed check still reports the address it tried: the changed base with /api/status
  // appended.
  EXPECT_EQ(status->network_checks[3].url, "https://127.0.0.1:1/api/status");
}

TEST(SystemStatus, UnknownHomeFailsBeforeAnythingElse) {
  FakeMacStatus mac;
  // An empty optional stands for a home directory that cannot be determined.
  mac.t.ctx.home_dir = [] { return std::optional<fs::path>(); };

  const auto status = test::run_task(get_system_status(mac.t.ctx));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_ui(),
            (UiError{"home_dir_missing", "无法读取当前用户主目录。", std::nullopt}));
  // No request reached the server, so the call gave up before its network checks.
  EXPECT_EQ(mac.services.server.request_count(), 0u);
  EXPECT_TRUE(mac.bin.calls("zsh").empty());
}

TEST(SystemStatus, WorkspaceThatCannotBeCreatedFailsTheCall) {
  FakeMacStatus mac;
  const fs::path blocker = mac.t.home.root() / "blocker";
  test::write_file(blocker, "x");
  // The data directory would have to lie below a regular file, so creating it must fail. Unlike an
  // unwritable Codex home, this is returned as an error and no network check is started.
  mac.t.ctx.app_data_dir = [blocker] { return std::optional(blocker / "app"); };

  const auto status = test::run_task(get_system_status(mac.t.ctx));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code(), "file_error");
  EXPECT_EQ(mac.services.server.request_count(), 0u);
}

}  // namespace
}  // namespace cxa::inspect
