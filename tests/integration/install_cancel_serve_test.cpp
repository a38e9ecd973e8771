// Cancelling a download through the developer tool's `serve`, as the page
// does: the cancel answers at once while the download call is still
// waiting, and the download then answers with the package cancelled.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.hpp"
#include "core/json.hpp"
#include "serve_process.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/installer_bytes.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts a slow download through a running `serve` process, cancels it from a second request and
// checks both replies and the disk. The download call runs on its own thread, and the partial file
// appearing on disk is the signal that it is under way. Only then is the cancel sent, and
// afterwards the download's own reply is collected.
TEST(InstallCancelServe, CancelEndsTheRunningDownloadAndKeepsNothing) {
  HttpsServer server;
  TempHome home;
  ClearedProxyEnv no_proxies;
  FakeBin fakes{home.root() / "fakes"};
  fakes.add("open");
  fakes.add("zsh");
  const fs::path settings_file = home.root() / "settings.json";
  write_settings_file(settings_file, test_settings(server.base_url()));
  // 400 pieces 50 ms apart make the body last about 20 seconds, long enough for the cancel to
  // arrive midway.
  server.route("/latest/mac-arm64",
               Reply{.body = installer_bytes(400'000), .chunk_size = 1'000, .chunk_delay = 50ms});
  // Port 0 lets the system pick a free port, which is then read back from the process.
  ServeProcess serve({"--target", "macos-arm64", "--platform-bin", fakes.dir().string(),
                      "--settings", settings_file.string(), "serve", "--port", "0"});
  ASSERT_NE(serve.port(), 0) << serve.first_line();
  const std::string origin = "http://127.0.0.1:" + std::to_string(serve.port());
  // Each call has its own client, because the cancel is sent while the download's request is still
  // open. The 60-second read timeout outlasts the full 20-second body.
  const auto call = [&](const Json& body) {
    httplib::Client client("127.0.0.1", serve.port());
    client.set_read_timeout(60, 0);
    const auto res =
        client.Post("/__bridge/invoke", {{"Origin", origin}}, body.dump(), "application/json");
    return res && res->status == 200 ? Json::parse(res->body, nullptr, false) : Json("(no reply)");
  };
  const fs::path installers =
      home.home() / "Library/Application Support" / std::string(kAppIdentifier) / "installers";

  // launch::async forces a thread; a deferred call would not start before get(), after the cancel.
  auto download = std::async(std::launch::async, [&] {
    return call({{"command", "download_install_packages"},
                 {"args", {{"packageIds", {"codex-mac-arm64"}}}}});
  });
  const fs::path partial = installers / "Codex-macOS-arm64.dmg.download";
  // Waits at least 10 seconds, 2000 times 5 ms, before giving up.
  for (int i = 0; i < 2000 && !fs::exists(partial); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(partial));

  const Json cancelled = call({{"command", "cancel_install_download"}, {"args", Json::object()}});
  EXPECT_EQ(cancelled, (Json{{"ok", true}, {"value", {{"cancelled", true}}}})) << cancelled.dump();
  const Json answer = download.get();
  // The outer ok says that the command was answered; the inner one says that the download failed.
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["value"]["ok"], false);
  EXPECT_EQ(answer["value"]["results"][0]["message"], "下载已取消。");
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(installers / "Codex-macOS-arm64.dmg"));
}

}  // namespace
}  // namespace cxa::test
