/*
 * Runs completion watches on an event loop with a scripted detection function, so a test decides
 * at which check an application appears. A watch asks the detection at a fixed interval, sends a
 * progress record after a check and ends either when the detection says yes or when its attempts
 * run out. The tests then compare four traces: the number of checks, the emitted records, the
 * lines in the session log and the files left on disk. With the fixture's own loop nothing
 * advances until the test calls run(), so the session's log path has to be set before that.
 */
#include "install/installer_watch.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/io_loop.hpp"
#include "core/worker_pool.hpp"
#include "install/session_state.hpp"
#include "platform/process.hpp"
#include "runtime/dispatch.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct TargetCase {
  const char* id;
  WatchTarget target;
};

class WatchTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(WatchTargetTest, ChosenByIdPrefix) {
  EXPECT_EQ(watch_target_for(GetParam().id), GetParam().target);
}

// The hyphen belongs to the prefix and the match is case-sensitive and anchored at the start.
// "codex-" with nothing after it still matches, while "codex" without the hyphen and "xcodex-mac"
// do not. The empty id falls through to none.
INSTANTIATE_TEST_SUITE_P(Cases, WatchTargetTest,
                         testing::Values(TargetCase{"codex-mac-arm64", WatchTarget::codex},
                                         TargetCase{"codex-", WatchTarget::codex},
                                         TargetCase{"flclash-mac-arm64", WatchTarget::flclash},
                                         TargetCase{"codex", WatchTarget::none},
                                         TargetCase{"Codex-mac-arm64", WatchTarget::none},
                                         TargetCase{"xcodex-mac", WatchTarget::none},
                                         TargetCase{"flclash", WatchTarget::none},
                                         TargetCase{"", WatchTarget::none}));

TEST(DetectInstalledTest, OtherPackagesAreNeverInstalled) {
  EXPECT_FALSE(test::run_task(detect_installed(Context{}, WatchTarget::none)));
}

// A context with a worker pool, a session and recorded events, and a loop
// that the test runs until its watches end; the pool is joined before
// anything the watches use goes away.
class WatchTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(installers_);
    // These five bytes stand beside records that report 3 of 4 and 4 of 4, so the counts in the
    // watch's records are not file sizes.
    test::write_file(image_, "image");
    ctx_.pool = pool_.get();
    // The same mutex guards the copy made in records(), so an emit on another thread cannot grow
    // the vector while it is being copied. Events with other names are dropped, which keeps the
    // record counts in the tests exact.
    ctx_.emit = [this](std::string_view event, const Json& payload) {
      const std::lock_guard lock(mutex_);
      if (event == kDownloadProgressEvent) records_.push_back(payload);
    };
  }

  void TearDown() override { pool_->join(); }

  // The watch receives pointers and references into the fixture, so session_ and ctx_ must outlive
  // the run of the loop.
  void start(const std::string& id, WatchConfig config) {
    start_completion_watch(loop_.get_executor(), ctx_, &session_, package(id), image_,
                           std::move(config));
  }

  void set_log() {
    // Stores the path only. SetUp creates the installers directory but not "logs", so the first
    // written line also depends on that directory being created on the way.
    session_.with_lock([&](InstallSessionState& state) { state.log_path = log_; });
  }

  std::vector<Json> records() {
    const std::lock_guard lock(mutex_);
    return records_;
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream text(test::read_file(log_));
    // Cuts the time stamp so that lines can be compared exactly: "[2026-08-03 14:05:09] " is 19
    // characters of date and time, two brackets and a space, 22 in all. substr throws when a line
    // is shorter than that, so an unstamped short line fails the test.
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(22));
    return lines;
  }

  static InstallPackage package(std::string id) {
    InstallPackage row;
    row.id = std::move(id);
    return row;
  }

  // Declaration order matters. The three paths below are built from dir_, so it must come first,
  // and since members are destroyed in reverse the directory is also removed last, after the loop
  // and the pool.
  test::TempDir dir_;
  fs::path installers_ = dir_.path() / "installers";
  fs::path image_ = installers_ / "Codex.dmg";
  fs::path log_ = dir_.path() / "logs" / "install.log";
  SessionStore session_;
  std::unique_ptr<WorkerPool> pool_ = std::make_unique<WorkerPool>(2);
  // The hint of 1 promises asio that a single thread runs this loop; here that is the test's own
  // thread.
  asio::io_context loop_{1};
  Context ctx_;
  std::mutex mutex_;
  std::vector<Json> records_;
};

TEST_F(WatchTest, InstalledOnTheThirdCheckCleansUpAndReports) {
  set_log();
  // A leftover partial download is named after the image with ".download" added. It has to
  // disappear together with the image, and the closing log line mentions it.
  test::write_file(installers_ / "Codex.dmg.download", "part");
  std::atomic<int> checks = 0;
  WatchConfig config{.interval = milliseconds(1),
                     .attempts = 120,
                     .detect = [&](const Context&, WatchTarget target) -> Task<bool> {
                       EXPECT_EQ(target, WatchTarget::codex);
                       // False for checks 1 and 2 and true for check 3, which ends the watch long
                       // before its 120 attempts are used up.
                       co_return ++checks == 3;
                     }};
  start("codex-mac-arm64", config);
  loop_.run();

  EXPECT_EQ(checks, 3);
  EXPECT_FALSE(fs::exists(image_));
  EXPECT_FALSE(fs::exists(installers_ / "Codex.dmg.download"));
  // A failed check writes its number, but the successful third one writes the outcome instead of a
  // third numbered line.
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "第 1 次检测：codex-mac-arm64 尚未安装完成。",
                "第 2 次检测：codex-mac-arm64 尚未安装完成。",
                "已检测到安装完成：codex-mac-arm64。安装包已删除。 临时下载文件已删除。",
            }));
  const auto sent = records();
  // Two waiting records for the failed checks plus one for the result.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["message"], "正在等待安装完成。");
  EXPECT_EQ(sent[1]["status"], "installing");
  // The record still names the image's path although the file is already deleted, and it carries
  // no checksum.
  const Json expected_installed = {{"packageId", "codex-mac-arm64"},
                                   {"status", "installed"},
                                   {"downloaded", 4},
                                   {"total", 4},
                                   {"speedBytesPerSec", 0},
                                   {"message", "已检测到安装完成，安装包已清理。"},
                                   {"path", image_.string()},
                                   {"sha256", nullptr},
                                   {"logPath", log_.string()}};
  EXPECT_EQ(sent[2], expected_installed);
  // The session must hold the same record that listeners received, including the log path. at()
  // throws if nothing was stored for this package.
  std::optional<DownloadProgress> stored;
  session_.with_lock(
      [&](InstallSessionState& state) { stored = state.progress.at("codex-mac-arm64"); });
  EXPECT_EQ(Json(*stored), expected_installed);
}

TEST_F(WatchTest, NothingInstalledTimesOutAfter120ChecksAndKeepsTheImage) {
  set_log();
  std::atomic<int> checks = 0;
  // The comparison with zero is never true for a count that starts at 0 and goes up, so this
  // detection only counts its calls.
  WatchConfig config{
      .interval = milliseconds(1),
      .attempts = 120,
      .detect = [&](const Context&, WatchTarget) -> Task<bool> { co_return ++checks < 0; }};
  start("flclash-mac-arm64", config);
  loop_.run();

  EXPECT_EQ(checks, 120);
  EXPECT_TRUE(fs::exists(image_));
  const auto lines = log_lines();
  // One line for each of the 120 checks and one for the timeout. Check n is at index n - 1, which
  // leaves index 120 for the closing line.
  ASSERT_EQ(lines.size(), 121u);
  for (int n = 1; n <= 120; ++n) {
    EXPECT_EQ(lines[n - 1],
              "第 " + std::to_string(n) + " 次检测：flclash-mac-arm64 尚未安装完成。");
  }
  EXPECT_EQ(lines[120], "等待超时：flclash-mac-arm64 还没有检测到安装完成。");
  const auto sent = records();
  ASSERT_EQ(sent.size(), 121u);
  for (std::size_t i = 0; i < 120; ++i) EXPECT_EQ(sent[i]["message"], "正在等待安装完成。");
  // Running out of attempts is not reported as an error: the status stays "installing" at 3 of 4,
  // because the user may still finish the installation later.
  EXPECT_EQ(sent[120]["message"], "还没有检测到安装完成，可稍后刷新状态。");
  EXPECT_EQ(sent[120]["status"], "installing");
  EXPECT_EQ(sent[120]["downloaded"], 3);
  EXPECT_EQ(sent[120]["total"], 4);
}

TEST_F(WatchTest, WithoutASessionLogRecordsAreSentButNothingIsWritten) {
  std::atomic<int> checks = 0;
  WatchConfig config{
      .interval = milliseconds(1),
      .attempts = 120,
      .detect = [&](const Context&, WatchTarget) -> Task<bool> { co_return ++checks == 2; }};
  start("codex-mac-arm64", config);
  loop_.run();
  // The first check fails and the second succeeds, giving one waiting record and one final record.
  EXPECT_EQ(records().size(), 2u);
  EXPECT_EQ(records()[1]["logPath"], nullptr);
  // Without a log path even the log directory must not appear.
  EXPECT_FALSE(fs::exists(log_.parent_path()));
}

TEST_F(WatchTest, LaterWatchersOfTheSameImageFindItGone) {
  set_log();
  std::atomic<bool> installed = false;
  // Both see the application; the one that runs second finds no file.
  WatchConfig config{
      .interval = milliseconds(1),
      .attempts = 120,
      .detect = [&](const Context&, WatchTarget) -> Task<bool> { co_return installed.load(); }};
  // Set before either watch starts, so both succeed at their first check and write no numbered
  // lines. The outcome line says nothing of a partial download because none was created.
  installed = true;
  start("codex-mac-arm64", config);
  loop_.run();
  // run() returns once the loop has no work left and leaves it stopped; without restart() the
  // second run() would return at once and the second watch would never be carried out.
  loop_.restart();
  start("codex-mac-arm64", config);
  loop_.run();
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "已检测到安装完成：codex-mac-arm64。安装包已删除。",
                             "已检测到安装完成：codex-mac-arm64。安装包已经不存在。",
                         }));
}

// Fifty watches waiting on timers leave the loop free: a command queued
// after them answers while every watch is still running.
TEST_F(WatchTest, FiftyWatchesLeaveTheLoopFreeForCommands) {
  constexpr int kWatches = 50;
  constexpr int kAttempts = 120;
  std::atomic<int> checks = 0;
  std::atomic<int> ended = 0;
  // With 120 attempts 50 ms apart a watch lasts at least about 6 seconds, which gives the command
  // plenty of time to overtake it.
  WatchConfig config{.interval = milliseconds(50),
                     .attempts = kAttempts,
                     .detect = [&](const Context&, WatchTarget) -> Task<bool> {
                       ++checks;
                       co_return false;
                     }};
  // Replaces the fixture's recorder before the loop exists, so no watch can read the sink while it
  // is being assigned. Only the timeout message is counted, and a watch sends it once, at its end.
  ctx_.emit = [&](std::string_view, const Json& payload) {
    if (payload["message"] == "还没有检测到安装完成，可稍后刷新状态。") ++ended;
  };
  IoLoop loop;
  for (int i = 0; i < kWatches; ++i) {
    // These ids match no known prefix, yet the watches still run, because the supplied detection
    // decides. They can share one image since none of them reports success and deletes it.
    start_completion_watch(loop.context().get_executor(), ctx_, &session_,
                           package("other-" + std::to_string(i)), image_, config);
  }

  std::vector<Command> commands;
  // Placed on the main thread so that it has to take its turn on the same loop as the watches. Its
  // answer is the number of watches that had ended at the moment it ran.
  commands.push_back(Command{"probe", Placement::main_thread, [&](Context&, const Json&) {
                               return Answer{Answer::Kind::ok, Json(ended.load())};
                             }});
  Dispatcher dispatcher(ctx_, std::move(commands), &loop.context());
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  ASSERT_TRUE(dispatcher.dispatch("probe", Json::object(),
                                  [&](Answer a) { answered.set_value(std::move(a)); }));
  // Guards against hanging, not speed targets: each watch lasts at least
  // 120 × 50 ms, so a free loop answers long before the first one ends.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(answer.get().value, 0) << "the command waited for watches to end";
  // The deadline turns a stuck watch into a failed comparison below instead of an endless wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ended < kWatches && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  loop.close();
  // 50 watches with 120 checks each make 6000: none stopped early and none checked once too often.
  EXPECT_EQ(checks, kWatches * kAttempts);
  EXPECT_EQ(ended, kWatches);
}

// The script is taken by value so that the coroutine keeps its own copy after the caller's
// temporary is gone. The two references must stay valid until the loop has finished, which holds
// because the test's locals outlive run().
Task<void> run_child(std::string script, int& ended, std::chrono::steady_clock::time_point& at) {
  platform::ProcessSpec spec{.program = "/bin/sh", .args = {"-c", std::move(script)}};
  co_await platform::run_process(std::move(spec));
  ++ended;
  at = std::chrono::steady_clock::now();
}

// Children that the loop waits for do not hold the watch up: its ten checks
// come one interval apart and are all done long before the children end.
TEST_F(WatchTest, KeepsItsCadenceWhileOtherCoroutinesWait) {
  constexpr int kChildren = 4;
  std::vector<std::chrono::steady_clock::time_point> checked;
  WatchConfig config{.interval = milliseconds(20),
                     .attempts = 10,
                     .detect = [&](const Context&, WatchTarget) -> Task<bool> {
                       checked.push_back(std::chrono::steady_clock::now());
                       co_return false;
                     }};
  int children_ended = 0;
  std::chrono::steady_clock::time_point last_child_ended;
  for (int i = 0; i < kChildren; ++i) {
    // Spawned ahead of the watch, so the children are already queued on the same loop when its
    // first check comes up.
    asio::co_spawn(loop_, run_child("sleep 2", children_ended, last_child_ended), asio::detached);
  }
  start("codex-mac-arm64", config);
  loop_.run();

  EXPECT_EQ(children_ended, kChildren);
  ASSERT_EQ(checked.size(), 10u);
  for (std::size_t i = 1; i < checked.size(); ++i) {
    // Only the lower limit is checked between neighbours: a timer does not fire early, but a busy
    // machine may make it late.
    EXPECT_GE(checked[i] - checked[i - 1], milliseconds(20)) << "check " << i;
  }
  // Ten checks have nine gaps of 20 ms, about 180 ms, against children that sleep for 2 seconds. A
  // watch blocked by them would finish its checks after the last child.
  EXPECT_LT(checked.back(), last_child_ended) << "the watch waited for the children";
}

// Nobody waits for a watch's answer: a fault that escapes it is logged and
// the loop goes on with its other work.
TEST_F(WatchTest, AFaultInADetectionIsLoggedAndTheLoopCarriesOn) {
  WatchConfig broken{.interval = milliseconds(1),
                     .attempts = 3,
                     .detect = [](const Context&, WatchTarget) -> Task<bool> {
                       // The co_return after the throw is never reached, but it makes the lambda a
                       // coroutine. The exception is therefore raised when the task is awaited,
                       // inside the watch, and not at the call that creates the task.
                       throw std::runtime_error("detection broke");
                       co_return false;
                     }};
  std::atomic<int> checks = 0;
  WatchConfig working{
      .interval = milliseconds(5),
      .attempts = 3,
      .detect = [&](const Context&, WatchTarget) -> Task<bool> { co_return ++checks < 0; }};
  // Capturing has to begin before the loop runs, and reading the text ends it. Since the captured
  // text no longer reaches the terminal, the checks below print it when they fail.
  testing::internal::CaptureStderr();
  start("codex-mac-arm64", broken);
  start("flclash-mac-arm64", working);
  // An exception that left a handler would come out of run() and end the test here, before the
  // second watch had made its three checks.
  loop_.run();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("installer watch"), std::string::npos) << log;
  EXPECT_NE(log.find("detection broke"), std::string::npos) << log;
  EXPECT_EQ(checks, 3);
}

}  // namespace
}  // namespace cxa::install
