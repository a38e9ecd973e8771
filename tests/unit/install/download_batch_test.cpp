// Batch rules of the download engine: refusals, ids that repeat or are
// unknown, the lock, aborted batches and a disk that fills up.
#include "install/download_batch.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.hpp"
#include "install/session_state.hpp"
#include "install/sha256.hpp"
#include "support/https_server.hpp"
#include "support/installer_bytes.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;
using test::Reply;

// Drops the first 22 characters of each line, so tests compare message text without the varying
// prefix. A line shorter than that makes substr throw std::out_of_range, so a malformed line ends
// the test instead of being skipped.
std::vector<std::string> log_messages(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(test::read_file(file));
  for (std::string line; std::getline(text, line);) lines.push_back(line.substr(22));
  return lines;
}

// Runs batches against a local server holding two valid disk images and keeps the catalogue in
// rows_, which a test may edit before it calls run.
class DownloadBatchTest : public testing::Test {
 protected:
  DownloadBatchTest() : t_(server_.base_url(), {.macos_target = true}) {
    server_.route("/a.dmg", Reply{.body = test::disk_image_with("first package")});
    server_.route("/b.dmg", Reply{.body = test::disk_image_with("second package")});
    rows_ = {row("codex-a", "/a.dmg", "A.dmg"), row("flclash-b", "/b.dmg", "B.dmg")};
  }

  InstallPackage row(std::string id, std::string_view path, std::string file_name) {
    InstallPackage package;
    package.id = std::move(id);
    package.name = package.id;
    package.url = server_.url(path);
    package.file_name = std::move(file_name);
    return package;
  }

  // The catalogue callback reads rows_ when the batch asks for it, not when the fixture is built,
  // so edits made before this call take effect. The call blocks until the batch has ended.
  Result<DownloadBatchResult> run(const std::vector<std::string>& ids) {
    return test::run_task(
        run_download_batch(t_.ctx, t_.session, ids, [this](const Settings&) { return rows_; }));
  }

  fs::path workspace() const { return t_.home.data_home() / std::string(kAppIdentifier); }

  // Copies the state under the session lock, so a test can look at it while a batch runs on
  // another thread. The copy is a snapshot: call again to see later changes.
  InstallSessionState session() {
    InstallSessionState copy;
    t_.session.with_lock([&](InstallSessionState& state) { copy = state; });
    return copy;
  }

  // The server has to stay declared ahead of the context, because members are built in declaration
  // order and the context takes its address from server_.base_url().
  test::HttpsServer server_;
  test::TestContext t_;
  std::vector<InstallPackage> rows_;
};

TEST_F(DownloadBatchTest, EmptyListIsRefusedAndLeavesNoLog) {
  const auto result = run({});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"no_package_selected", "请至少选择一个安装包。", std::nullopt}));
  // Holds both when the logs directory was never made and when it exists but is empty. The
  // existence check comes first because fs::is_empty throws on a missing path.
  EXPECT_FALSE(fs::exists(workspace() / "logs") && !fs::is_empty(workspace() / "logs"));
  EXPECT_FALSE(session().log_path);
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(DownloadBatchTest, UnknownIdFailsInItsPlaceWhileTheOthersDownload) {
  // The unknown id comes first, so the test shows both that results keep the order of the request
  // and that a failure does not stop the ids after it.
  const auto result = run({"nope", "codex-a"});
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->message, "部分安装包没有下载完成，详情已写入日志。");
  ASSERT_EQ(result->results.size(), 2u);
  EXPECT_EQ(result->results[0].package_id, "nope");
  EXPECT_FALSE(result->results[0].ok);
  EXPECT_EQ(result->results[0].message, "安装包不在当前系统可选范围内。");
  EXPECT_TRUE(result->results[1].ok);
  const auto lines = log_messages(*result->log_path);
  // Index 0 is the start line of the batch, so the failure of the first id is the line right after
  // it.
  EXPECT_EQ(lines[1], "安装包 nope 下载失败：安装包不在当前系统可选范围内。");
  EXPECT_EQ(session().progress.at("nope").status, DownloadStatus::error);
  // One request for two ids: the unknown id is refused without contacting the server.
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(DownloadBatchTest, RepeatedIdIsDownloadedTwiceAndKeptOnceInTheMap) {
  const auto result = run({"codex-a", "codex-a"});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok);
  ASSERT_EQ(result->results.size(), 2u);
  // The second download ends with the same path, digest, text and log path as the first, so the
  // two entries compare equal as whole values.
  EXPECT_EQ(result->results[0], result->results[1]);
  EXPECT_EQ(server_.request_count(), 2u);
  const auto state = session();
  // The list of chosen ids keeps the repeat, while progress is keyed by id and so holds one entry
  // for both downloads.
  EXPECT_EQ(state.selected_ids, (std::vector<std::string>{"codex-a", "codex-a"}));
  EXPECT_EQ(state.progress.size(), 1u);
  EXPECT_EQ(state.progress.at("codex-a").status, DownloadStatus::complete);
}

TEST_F(DownloadBatchTest, SecondBatchWhileOneRunsIsRefused) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler blocks until the promise is set, which keeps the first batch in flight for as long
  // as the test needs. A shared_future is used because it can be copied into the handler.
  server_.route("/slow.dmg", [released](const test::RecordedRequest&) {
    released.wait();
    return Reply{.body = test::disk_image_with("slow package")};
  });
  rows_.push_back(row("codex-slow", "/slow.dmg", "Slow.dmg"));
  // The batch needs a thread of its own, since run does not return until the batch is over. Once
  // the server has counted a request, the batch is past its setup and its ids and log path can be
  // read.
  auto first = std::async(std::launch::async, [&] { return run({"codex-slow"}); });
  while (server_.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Keeps the path from before the second request, to be compared afterwards; a refused batch must
  // not replace it.
  const fs::path running_log = *session().log_path;
  const auto second = run({"codex-a"});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().to_ui(),
            (UiError{"download_running", "已有下载任务正在进行，请稍等。", std::nullopt}));
  // The running batch keeps its ids and log.
  EXPECT_TRUE(session().running);
  EXPECT_EQ(session().selected_ids, std::vector<std::string>{"codex-slow"});
  EXPECT_EQ(*session().log_path, running_log);
  // The refused request left its start line in a log of its own second.
  bool found = false;
  // The refused call returns an error and no log path, so the test has to search every log in the
  // directory for the line that names codex-a.
  for (const auto& entry : fs::directory_iterator(workspace() / "logs")) {
    for (const auto& line : log_messages(entry.path())) {
      found = found || (line.starts_with("开始安装任务。") && line.ends_with("选择=codex-a"));
    }
  }
  EXPECT_TRUE(found);

  // Lets the blocked handler answer. This has to come before first.get(), which would otherwise
  // wait forever for a batch that is itself waiting for the reply.
  release.set_value();
  const auto result = first.get();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok);
  EXPECT_FALSE(session().running);
  // Still the single request of the slow package: the refused batch fetched nothing.
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(DownloadBatchTest, PoisonedSessionRefusesTheBatchAfterItsStartLine) {
  t_.session.poison();
  const auto result = run({"codex-a"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(),
            (UiError{"state_locked", "安装任务状态暂时不可用。", std::nullopt}));
  // Counts the directory entries directly, because the poisoned session cannot be asked for the
  // log path. The one file shows that the log is opened before the session is found unusable.
  ASSERT_EQ(std::distance(fs::directory_iterator(workspace() / "logs"), fs::directory_iterator()),
            1);
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(DownloadBatchTest, SessionPoisonedDuringTheBatchDropsTheResult) {
  const auto result =
      test::run_task(run_download_batch(t_.ctx, t_.session, {"codex-a"}, [this](const Settings&) {
        // Poisoning inside the catalogue callback hits the moment when the batch has already
        // started but has downloaded nothing yet. The package is still fetched and kept on disk,
        // and only the closing access to the session fails.
        t_.session.poison();
        return Result<std::vector<InstallPackage>>(rows_);
      }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "state_locked");
  EXPECT_TRUE(fs::exists(workspace() / "installers" / "A.dmg"));
}

TEST_F(DownloadBatchTest, CatalogueErrorAbortsTheBatch) {
  const auto result =
      test::run_task(run_download_batch(t_.ctx, t_.session, {"codex-a"}, [](const Settings&) {
        // An error from the catalogue ends the whole batch, unlike an unknown id, which fails only
        // its own entry.
        return Result<std::vector<InstallPackage>>(
            fail(AppError::user("host_not_allowed", "服务地址不在允许列表中。", "evil.example")));
      }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "host_not_allowed");
  const auto state = session();
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.last_result);
  const auto lines = log_messages(*state.log_path);
  // The start line and the abort line are all there is: no package line and no closing summary.
  // The session keeps the log path even though it has no last result, so the log can still be
  // found.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "安装任务异常结束：服务地址不在允许列表中。");
}

TEST_F(DownloadBatchTest, NewBatchClearsTheLastResultAndProgress) {
  ASSERT_TRUE(run({"codex-a"}));
  ASSERT_TRUE(session().last_result);
  const auto second = run({"flclash-b"});
  ASSERT_TRUE(second);
  const auto state = session();
  // The first batch left an entry for codex-a, so its absence shows that the map is emptied for
  // each new batch and not merged.
  EXPECT_EQ(state.progress.count("codex-a"), 0u);
  EXPECT_EQ(state.progress.at("flclash-b").status, DownloadStatus::complete);
  EXPECT_EQ(state.last_result->results.at(0).package_id, "flclash-b");
}

// Rows that fail the address rule or the file-name rule are refused before
// anything is fetched or written.
TEST_F(DownloadBatchTest, RowsThatFailTheRulesFetchAndWriteNothing) {
  // Each row breaks one rule, and all point at a path the server would answer, so a count of zero
  // requests can only come from the refusals.
  rows_ = {row("codex-escape", "/a.dmg", "../escape.dmg"), row("codex-type", "/a.dmg", "a.sh"),
           row("codex-http", "/a.dmg", "A.dmg")};
  // Host, port and path stay those of the working server; only the scheme differs, so the refusal
  // is due to that alone.
  rows_[2].url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/a.dmg";
  const auto result = run({"codex-escape", "codex-type", "codex-http"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->results[0].message, "安装包文件名不安全。");
  EXPECT_EQ(result->results[1].message, "安装包文件类型不在允许范围内。");
  EXPECT_EQ(result->results[2].message, "服务地址必须使用 HTTPS。");
  EXPECT_EQ(server_.request_count(), 0u);
  // fs::is_empty throws on a missing path, so this also requires that the batch created the
  // directory.
  EXPECT_TRUE(fs::is_empty(workspace() / "installers"));
  // This is where "../escape.dmg" would land if it were joined to the installers directory
  // unchecked.
  EXPECT_FALSE(fs::exists(workspace() / "escape.dmg"));
}

// A small tmpfs mounted over the installers directory fills up mid-body.
class FullDiskTest : public DownloadBatchTest {
 protected:
  // Mounting needs privileges, so the test is skipped where they are lacking. The directory must
  // exist first, as it is the mount point.
  void SetUp() override {
    fs::create_directories(installers_);
    if (::mount("tmpfs", installers_.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    mounted_ = true;
  }
  // TearDown also runs after a skip in SetUp, hence the flag. MNT_DETACH removes the mount from
  // the tree even if something still holds a file open there, so the temporary home can be cleaned
  // up.
  void TearDown() override {
    if (mounted_) ::umount2(installers_.c_str(), MNT_DETACH);
  }

  fs::path installers_ = workspace() / "installers";
  bool mounted_ = false;
};

TEST_F(FullDiskTest, PackageFailsAndNoHalfFileTakesTheTargetName) {
  // The body is 4,194,304 bytes in pieces of 262,144, against a disk of 1,048,576, so the write
  // fails after a few pieces and long before the end.
  server_.route("/big.dmg", Reply{.body = std::string(4 << 20, 'x'), .chunk_size = 256 << 10});
  rows_.push_back(row("codex-big", "/big.dmg", "A.dmg"));
  // Puts a file under the very name the package would take; the download must not touch it until
  // its own file is whole.
  test::write_file(installers_ / "A.dmg", "earlier good file");
  const auto result = run({"codex-big"});
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_FALSE(result->results[0].ok);
  EXPECT_NE(result->results[0].message.find("No space left on device"), std::string::npos)
      << result->results[0].message;
  EXPECT_EQ(test::read_file(installers_ / "A.dmg"), "earlier good file");
  // The log lives outside the full disk and records the failure.
  const auto lines = log_messages(*result->log_path);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "安装包 codex-big 下载失败：" + result->results[0].message),
            lines.end());
}

// The partial file would keep the disk full for whatever writes next.
TEST_F(FullDiskTest, TheHalfFileIsRemovedAndTheNeededSpaceNamed) {
  server_.route("/big.dmg", Reply{.body = std::string(4 << 20, 'x'), .chunk_size = 256 << 10});
  rows_.push_back(row("codex-big", "/big.dmg", "A.dmg"));
  const auto result = run({"codex-big"});
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_FALSE(result->results[0].ok);
  // The figure follows the announced length: 4 << 20 bytes are reported as 4 MB.
  EXPECT_TRUE(result->results[0].message.starts_with("磁盘空间不足：需要约 4 MB 可用空间"))
      << result->results[0].message;
  EXPECT_FALSE(fs::exists(installers_ / "A.dmg.download"));
  // No earlier file was put here, so anything left in the directory would come from the failed
  // download.
  EXPECT_TRUE(fs::is_empty(installers_));
}

}  // namespace
}  // namespace cxa::install
