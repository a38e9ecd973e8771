// The session and log commands, and the progress reporter they read from.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.hpp"
#include "install/commands.hpp"
#include "install/progress_events.hpp"
#include "install/session_state.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

class SessionCommandsTest : public testing::Test {
 protected:
  SessionCommandsTest()
      : bin_(scratch_.path() / "bin"), t_("https://127.0.0.1:9", {.macos_bin_dir = bin_.dir()}) {
    bin_.add("open");
  }

  // Sets the path without creating a file, which lets a test have a session whose log is missing
  // on disk.
  void set_log(const fs::path& path) {
    t_.session.with_lock([&](InstallSessionState& state) { state.log_path = path; });
  }

  fs::path workspace() const {
    return t_.home.home() / "Library" / "Application Support" / std::string(kAppIdentifier);
  }

  // Members are initialised in this order: bin_ needs the scratch directory and t_ needs the
  // directory of bin_, so rearranging them would use an object before it exists.
  test::TempDir scratch_;
  test::FakeBin bin_;
  test::TestContext t_;
};

TEST_F(SessionCommandsTest, FreshSessionIsEmpty) {
  const auto snapshot = get_install_session(t_.ctx, t_.session);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(Json(*snapshot), (Json{{"running", false},
                                   {"selectedIds", Json::array()},
                                   {"progress", Json::array()},
                                   {"result", nullptr},
                                   {"logPath", nullptr}}));
  // Having no log is a normal answer for the reader, with empty text and exists set to false.
  // Opening in the same state is an error.
  const auto log = read_install_log(t_.ctx, t_.session);
  ASSERT_TRUE(log);
  EXPECT_EQ(Json(*log), (Json{{"path", nullptr}, {"text", ""}, {"exists", false}}));
  const auto opened = test::run_task(open_install_log(t_.ctx, t_.session));
  ASSERT_FALSE(opened);
  // The code install_log_missing covers two situations. Without a log path there is no detail;
  // with a path but no file the message differs and the detail is the path, as the deleted-log
  // test shows.
  EXPECT_EQ(opened.error().to_ui(),
            (UiError{"install_log_missing", "还没有安装日志。", std::nullopt}));
  EXPECT_TRUE(bin_.calls("open").empty());
}

TEST_F(SessionCommandsTest, ReadsAndOpensTheSessionLog) {
  const fs::path log = scratch_.path() / "logs" / "install-20260803-140509.log";
  test::write_file(log, "[2026-08-03 14:05:09] 开始安装任务。\n");
  set_log(log);
  const auto state = read_install_log(t_.ctx, t_.session);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state,
            (InstallLogState{log.string(), "[2026-08-03 14:05:09] 开始安装任务。\n", true}));
  ASSERT_TRUE(test::run_task(open_install_log(t_.ctx, t_.session)));
  // The opener must be run once, with the path as its single argument.
  EXPECT_EQ(bin_.calls("open"), (test::FakeBin::Calls{{log.string()}}));
  EXPECT_EQ(get_install_session(t_.ctx, t_.session)->log_path, log.string());
}

TEST_F(SessionCommandsTest, DeletedLogReadsEmptyAndCannotBeOpened) {
  const fs::path log = scratch_.path() / "install-gone.log";
  set_log(log);
  // The path is still reported although the file is gone, so exists is what tells an empty log
  // from a missing one.
  EXPECT_EQ(*read_install_log(t_.ctx, t_.session), (InstallLogState{log.string(), "", false}));
  const auto opened = test::run_task(open_install_log(t_.ctx, t_.session));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().to_ui(),
            (UiError{"install_log_missing", "还没有生成日志文件。", log.string()}));
  fs::create_directories(log);  // a directory is not a log file either
  EXPECT_EQ(*read_install_log(t_.ctx, t_.session), (InstallLogState{log.string(), "", false}));
  EXPECT_EQ(test::run_task(open_install_log(t_.ctx, t_.session)).error().code(),
            "install_log_missing");
  EXPECT_TRUE(bin_.calls("open").empty());
}

TEST_F(SessionCommandsTest, LogWithBrokenCharactersStillReads) {
  // A line cut short by a full disk can end inside a character.
  const fs::path log = scratch_.path() / "install.log";
  // The last two bytes begin a three-byte UTF-8 character whose third byte is missing. The reader
  // turns the pair into a single replacement character, EF BF BD, and keeps the text before it;
  // the text must be valid UTF-8 to be sent as JSON.
  test::write_file(log, "[2026-08-03 14:05:09] 下载\xe4\xb8");
  set_log(log);
  const auto state = read_install_log(t_.ctx, t_.session);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->text, "[2026-08-03 14:05:09] 下载\xef\xbf\xbd");
}

TEST_F(SessionCommandsTest, OpenerFailureIsAFileError) {
  const fs::path log = scratch_.path() / "install.log";
  test::write_file(log, "x\n");
  set_log(log);
  // Adding "open" again replaces the succeeding program from the constructor with one that exits
  // with status 1. Both open commands must report that status as a failure.
  bin_.add("open", {.exit_code = 1});
  EXPECT_EQ(test::run_task(open_install_log(t_.ctx, t_.session)).error().code(), "file_error");
  EXPECT_EQ(test::run_task(open_install_dir(t_.ctx)).error().code(), "file_error");
}

TEST_F(SessionCommandsTest, OpenInstallDirCreatesAndOpensTheInstallersDirectory) {
  // Starts from a home where the workspace has not been set up, so the command itself has to
  // create the directories before opening one.
  ASSERT_TRUE(test::run_task(open_install_dir(t_.ctx)));
  EXPECT_TRUE(fs::is_directory(workspace() / "installers"));
  EXPECT_TRUE(fs::is_directory(workspace() / "logs"));
  // Both directories are created but only the installers one is opened.
  EXPECT_EQ(bin_.calls("open"), (test::FakeBin::Calls{{(workspace() / "installers").string()}}));
}

TEST_F(SessionCommandsTest, PoisonedSessionIsLockedButLogReadersSeeNoLog) {
  // The path is stored before the poisoning, so the "no log" answers below come from the
  // unreadable session and not from a path that was never set.
  set_log(scratch_.path() / "install.log");
  t_.session.poison();
  const auto snapshot = get_install_session(t_.ctx, t_.session);
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error().to_ui(),
            (UiError{"state_locked", "安装任务状态暂时不可用。", std::nullopt}));
  // The snapshot reports the locked state as an error, while the log reader falls back to the same
  // answer as a fresh session.
  EXPECT_EQ(*read_install_log(t_.ctx, t_.session), InstallLogState{});
  EXPECT_EQ(test::run_task(open_install_log(t_.ctx, t_.session)).error().to_ui().message,
            "还没有安装日志。");
}

TEST_F(SessionCommandsTest, ProgressIsStoredPerPackageWithTheCurrentLogPath) {
  // Sent before the session has a log path, so this record goes out with a null one.
  emit_download_progress(t_.ctx, &t_.session, starting_record("codex-mac-arm64"));
  const fs::path log = scratch_.path() / "install.log";
  set_log(log);
  DownloadProgress stale = downloading_record("codex-mac-arm64", 10, 20, 5);
  // The reporter overwrites whatever log path the caller put into the record with the session's
  // current one, as sent[1] confirms.
  stale.log_path = "not the session's";
  emit_download_progress(t_.ctx, &t_.session, stale);
  emit_download_progress(t_.ctx, &t_.session, error_record("flclash-mac-arm64"));

  const auto sent = t_.events.payloads(kDownloadProgressEvent);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["logPath"], nullptr);
  EXPECT_EQ(sent[1]["logPath"], log.string());
  const auto snapshot = get_install_session(t_.ctx, t_.session);
  ASSERT_TRUE(snapshot);
  // Three records were sent but two are stored: the second codex record replaced the first, since
  // the session keeps the latest one per package.
  ASSERT_EQ(snapshot->progress.size(), 2u);
  for (const auto& record : snapshot->progress) {
    EXPECT_EQ(Json(record), record.package_id == "codex-mac-arm64" ? sent[1] : sent[2]);
  }
}

TEST_F(SessionCommandsTest, PoisonedSessionStillBroadcastsTheRecordAsGiven) {
  t_.session.poison();
  // A poisoned session can neither store the record nor supply a log path, yet listeners still get
  // the event. The null path below is the one the record came with.
  emit_download_progress(t_.ctx, &t_.session,
                         installing_record("codex-mac-arm64", "/x.dmg", "正在等待安装完成。"));
  const auto sent = t_.events.payloads(kDownloadProgressEvent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["status"], "installing");
  EXPECT_EQ(sent[0]["logPath"], nullptr);
}

TEST_F(SessionCommandsTest, FailingListenerNeitherFailsNorPoisons) {
  // The exception has to be absorbed inside the reporter. If it escaped, this test would end at
  // the next call; if it passed through the session's lock, it could leave the session poisoned.
  // The record is stored all the same.
  t_.ctx.emit = [](std::string_view, const Json&) { throw std::runtime_error("page gone"); };
  emit_download_progress(t_.ctx, &t_.session, starting_record("codex-mac-arm64"));
  EXPECT_FALSE(t_.session.poisoned());
  EXPECT_EQ(get_install_session(t_.ctx, t_.session)->progress.size(), 1u);
}

// Progress comes from the download thread and the installer watches at once.
// Listeners run with the session unlocked (this one reads the session, which
// would deadlock under the lock), and records go out in the order they were
// stored: each writer's records in its own order, and the last one sent is
// the one the session holds.
TEST_F(SessionCommandsTest, ConcurrentRecordsReachListenersOutsideTheLockInStoredOrder) {
  constexpr int kWriters = 4;
  constexpr int kRecords = 50;
  std::atomic<int> unreadable{0};
  // Takes the recording sink first, because the listener below replaces ctx.emit and forwards to
  // it. The replacement is made before the writers start, so no thread reads the function while it
  // changes.
  const EventSink record_event = t_.events.sink();
  t_.ctx.emit = [&](std::string_view name, const Json& payload) {
    const auto snapshot = get_install_session(t_.ctx, t_.session);
    // An empty snapshot would mean that a record was sent before it was stored. Problems are
    // counted here, on the writer threads, and judged after the join.
    if (!snapshot || snapshot->progress.empty()) ++unreadable;
    record_event(name, payload);
  };
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      for (int i = 1; i <= kRecords; ++i) {
        // The number carries both writer and position: writer 3's record 50 is 3050, and dividing
        // by 1000 gives the writer back. Positions start at 1 so that writer 0's first value is
        // above the initial 0 used below.
        emit_download_progress(
            t_.ctx, &t_.session,
            downloading_record("codex-mac-arm64", static_cast<std::uint64_t>(w * 1000 + i),
                               std::nullopt, 0));
      }
    });
  }
  for (auto& writer : writers) writer.join();

  EXPECT_EQ(unreadable.load(), 0);
  const auto sent = t_.events.payloads(kDownloadProgressEvent);
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(kWriters * kRecords));
  std::map<std::uint64_t, std::uint64_t> last_per_writer;
  for (const Json& payload : sent) {
    const auto downloaded = payload["downloaded"].get<std::uint64_t>();
    // A new map entry starts at 0, so the first record of each writer passes the strict
    // comparison. Only the order within one writer is checked, as the writers may interleave
    // freely.
    auto& last = last_per_writer[downloaded / 1000];
    EXPECT_GT(downloaded, last) << "writer " << downloaded / 1000 << " out of order";
    last = downloaded;
  }
  const auto snapshot = get_install_session(t_.ctx, t_.session);
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->progress.size(), 1u);
  // All writers report the same package, so one record remains. If storing and sending were not
  // kept in the same order, the last event could differ from it and listeners would end up showing
  // an outdated state.
  EXPECT_EQ(Json(snapshot->progress[0]), sent.back());
}

}  // namespace
}  // namespace cxa::install
