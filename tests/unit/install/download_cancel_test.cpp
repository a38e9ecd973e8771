// Downloads that end early: a server that stalls after its head, and a batch
// cancelled by the user while a package streams.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.hpp"
#include "install/download_batch.hpp"
#include "install/session_state.hpp"
#include "support/https_server.hpp"
#include "support/installer_bytes.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;

// Cuts a fixed 22 characters of prefix, so every line of the log has to be at least that long, or
// substr throws.
std::vector<std::string> log_messages(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(test::read_file(file));
  for (std::string line; std::getline(text, line);) lines.push_back(line.substr(22));
  return lines;
}

// Compares whole lines, so a message with extra text before or after it does not count as found.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Offers two packages that finish at once and two that do not: one streams slowly, the other stops
// after its head. Each test picks ids from these rows.
class DownloadCancelTest : public testing::Test {
 protected:
  DownloadCancelTest() : t_(server_.base_url(), {.macos_target = true}) {
    server_.route("/a.dmg", Reply{.body = test::disk_image_with("first package")});
    server_.route("/b.dmg", Reply{.body = test::disk_image_with("second package")});
    // About 20 s of body, a piece every 50 ms: only a stop ends it early.
    server_.route(
        "/slow.dmg",
        Reply{.body = test::installer_bytes(400'000), .chunk_size = 1'000, .chunk_delay = 50ms});
    // The head promises 4000 bytes and none follow, so the connection stays open and only the
    // client's own stall limit can end the wait.
    server_.route("/stall.dmg", Reply{.announced_length = 4000, .silent_after_head = true});
    rows_ = {row("codex-a", "/a.dmg", "A.dmg"), row("flclash-b", "/b.dmg", "B.dmg"),
             row("codex-slow", "/slow.dmg", "Slow.dmg"),
             row("codex-stall", "/stall.dmg", "Stall.dmg")};
  }

  InstallPackage row(std::string id, std::string_view path, std::string file_name) {
    InstallPackage package;
    package.id = std::move(id);
    package.name = package.id;
    package.url = server_.url(path);
    package.file_name = std::move(file_name);
    return package;
  }

  Result<DownloadBatchResult> run(const std::vector<std::string>& ids) {
    return test::run_task(
        run_download_batch(t_.ctx, t_.session, ids, [this](const Settings&) { return rows_; }));
  }

  fs::path installers() const {
    return t_.home.data_home() / std::string(kAppIdentifier) / "installers";
  }

  // Waits (bounded) until `path` exists.
  static bool appears(const fs::path& path) {
    // Gives up after 2000 rounds of 5 ms, about 10 s, so a batch that never gets this far fails
    // the test instead of hanging it.
    for (int i = 0; i < 2000 && !fs::exists(path); ++i) std::this_thread::sleep_for(5ms);
    return fs::exists(path);
  }

  // Taken under the lock as a copy, so it is unaffected by what the batch does afterwards.
  InstallSessionState session() {
    InstallSessionState copy;
    t_.session.with_lock([&](InstallSessionState& state) { copy = state; });
    return copy;
  }

  test::HttpsServer server_;
  test::TestContext t_;
  std::vector<InstallPackage> rows_;
};

// The reported case: a head announcing 4000 bytes, then silence. The
// package ends as stalled and the batch goes on to the next one.
TEST_F(DownloadCancelTest, AServerSilentAfterItsHeadEndsAsStalled) {
  // Shortens the stall limit so the test need not wait for the normal one. It must be set before
  // the batch starts.
  t_.ctx.settings.download_stall = 300ms;
  const auto result = run({"codex-stall", "codex-a"});
  ASSERT_TRUE(result) << result.error().display_text();
  ASSERT_EQ(result->results.size(), 2u);
  EXPECT_FALSE(result->results[0].ok);
  EXPECT_EQ(result->results[0].message, "下载已停滞，请检查网络后重试。");
  EXPECT_TRUE(result->results[1].ok);
  EXPECT_TRUE(contains(log_messages(*result->log_path),
                       "安装包 codex-stall 下载失败：下载已停滞，请检查网络后重试。"));
  EXPECT_FALSE(fs::exists(installers() / "Stall.dmg"));
}

TEST_F(DownloadCancelTest, CancelEndsThePackageInFlightAndStartsNoOther) {
  // The batch runs on another thread because the cancel has to arrive while run is still blocked.
  auto batch = std::async(std::launch::async, [&] {
    // codex-a appears twice on purpose: the first is finished before the cancel, the last has not
    // begun, so one id ends with two different outcomes.
    return run({"codex-a", "codex-slow", "flclash-b", "codex-a"});
  });
  // The temporary file shows that the slow package is being written. Packages are taken one after
  // another, so the first codex-a is complete by then, and its slow body leaves plenty of time for
  // the cancel.
  ASSERT_TRUE(appears(installers() / "Slow.dmg.download"));

  const auto cancelled = cancel_download(t_.session);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->cancelled);
  // Waits for the batch to wind down before any file or record is checked; the cancel call by
  // itself only reports that there was a batch to stop.
  const auto result = batch.get();
  ASSERT_TRUE(result) << result.error().display_text();

  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->message, "部分安装包没有下载完成，详情已写入日志。");
  // A cancelled batch still returns one result per requested id, in order, including those it
  // never started.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"codex-a", true}, {"codex-slow", false}, {"flclash-b", false}, {"codex-a", false}};
  ASSERT_EQ(result->results.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result->results[i].package_id, expected[i].first);
    EXPECT_EQ(result->results[i].ok, expected[i].second);
    if (!expected[i].second) {
      EXPECT_EQ(result->results[i].message, "下载已取消。");
      EXPECT_EQ(result->results[i].path, std::nullopt);
      // Even a package that never began points to the batch log, although it has no file path.
      EXPECT_EQ(result->results[i].log_path, result->log_path);
    }
  }
  // Nothing partial is kept; what finished before the cancel stays.
  EXPECT_FALSE(fs::exists(installers() / "Slow.dmg.download"));
  EXPECT_FALSE(fs::exists(installers() / "Slow.dmg"));
  EXPECT_TRUE(fs::exists(installers() / "A.dmg"));
  EXPECT_FALSE(fs::exists(installers() / "B.dmg"));
  // The first codex-a and the slow package. The two ids behind them caused no request.
  EXPECT_EQ(server_.request_count(), 2u);

  const auto lines = log_messages(*result->log_path);
  // The log tells the cases apart: the package in flight is written as failed, the later ones as
  // not started, though their results carry the same text.
  EXPECT_TRUE(contains(lines, "安装包 codex-slow 下载失败：下载已取消。"));
  EXPECT_TRUE(contains(lines, "安装包 flclash-b 未开始：下载已取消。"));
  EXPECT_TRUE(contains(lines, "安装包 codex-a 未开始：下载已取消。"));
  EXPECT_EQ(lines.back(), "下载阶段完成：部分安装包下载失败。");

  const auto state = session();
  EXPECT_FALSE(state.running);
  // The stop handle is cleared together with the running flag, which is why a second cancel finds
  // nothing to stop.
  EXPECT_EQ(state.stop, nullptr);
  EXPECT_EQ(state.progress.at("codex-slow").status, DownloadStatus::error);
  EXPECT_EQ(state.last_result, *result);

  // Over: nothing left to cancel, and the next batch runs as usual.
  EXPECT_FALSE(cancel_download(t_.session)->cancelled);
  // A cancel belongs to the batch it ended; the next one must not inherit it.
  const auto next = run({"flclash-b"});
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->ok);
}

TEST_F(DownloadCancelTest, CancelWithoutABatchChangesNothing) {
  const auto cancelled = cancel_download(t_.session);
  ASSERT_TRUE(cancelled);
  // Compares the whole JSON object, so an additional key in the reply would fail here too.
  EXPECT_EQ(Json(*cancelled), (Json{{"cancelled", false}}));
  const auto result = run({"codex-a"});
  ASSERT_TRUE(result);
  // A cancel sent while idle must not be remembered and applied to the batch that follows.
  EXPECT_TRUE(result->ok);
}

TEST_F(DownloadCancelTest, CancelOnAPoisonedSessionIsRefused) {
  // A session that cannot be locked gives an error, which is different from the plain "nothing was
  // cancelled" of an idle one.
  t_.session.poison();
  const auto cancelled = cancel_download(t_.session);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code(), "state_locked");
}

}  // namespace
}  // namespace cxa::install
