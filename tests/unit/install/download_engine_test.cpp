// The download engine against a scripted HTTPS server on 127.0.0.1: the
// batch, each package's files, records, log lines and results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.hpp"
#include "install/download_batch.hpp"
#include "install/package_download.hpp"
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

// Takes the log text and checks that each line opens with a bracket before cutting the
// 22-character prefix. A line of 22 characters or fewer is kept whole, so a malformed one shows up
// in the comparison instead of throwing.
std::vector<std::string> messages_of(const std::string& log_text) {
  std::vector<std::string> lines;
  std::istringstream text(log_text);
  for (std::string line; std::getline(text, line);) {
    EXPECT_EQ(line.substr(0, 1), "[") << line;
    lines.push_back(line.size() > 22 ? line.substr(22) : line);
  }
  return lines;
}

// Starts with no routes and no rows: each test scripts its own server replies and catalogue, then
// reads the outcome from four places that must agree, namely the result, the events, the log and
// the session.
class DownloadEngineTest : public testing::Test {
 protected:
  DownloadEngineTest() : t_(server_.base_url(), {.macos_target = true}) {}

  // The display name differs from the id here, so the log lines that tests expect show that the id
  // is what gets logged.
  InstallPackage row(std::string id, std::string_view path, std::string file_name) {
    InstallPackage package;
    package.id = std::move(id);
    package.name = "Package " + package.id;
    package.url = server_.url(path);
    package.file_name = std::move(file_name);
    return package;
  }

  Result<DownloadBatchResult> run(const std::vector<std::string>& ids) {
    return test::run_task(
        run_download_batch(t_.ctx, t_.session, ids, [this](const Settings&) { return rows_; }));
  }

  // A monotonic clock that moves `step` further on every reading.
  void step_clock(std::chrono::milliseconds step) {
    // The counter is shared with the lambda because the clock is read after this function has
    // returned, and it is atomic so that readings from different threads stay distinct. With a
    // step of 400 ms the readings are 400, 800, 1200 and so on.
    auto ticks = std::make_shared<std::atomic<long>>(0);
    t_.ctx.clock.steady_now = [ticks, step] {
      return std::chrono::steady_clock::time_point{} + step * (ticks->fetch_add(1) + 1);
    };
  }

  fs::path installers() const {
    return t_.home.data_home() / std::string(kAppIdentifier) / "installers";
  }

  // Payloads of the progress events sent so far, in sending order, so the first and last ones can
  // be checked by position.
  std::vector<Json> records() const { return t_.events.payloads(kDownloadProgressEvent); }

  // Needs a result whose log_path is set, since it is dereferenced unchecked.
  std::vector<std::string> log_of(const DownloadBatchResult& result) const {
    return messages_of(test::read_file(*result.log_path));
  }

  InstallSessionState session() {
    InstallSessionState copy;
    t_.session.with_lock([&](InstallSessionState& state) { copy = state; });
    return copy;
  }

  // Every file under the home, relative to it.
  std::set<std::string> files_in_home() const {
    // Relative paths make two listings comparable. Directories are left out, so an empty directory
    // created by a batch is not taken for a new file.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(t_.home.home())) {
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), t_.home.home()).string());
    }
    return files;
  }

  // Declared first so that it exists when the context asks for its base URL, and destroyed last.
  test::HttpsServer server_;
  test::TestContext t_;
  std::vector<InstallPackage> rows_;
};

TEST_F(DownloadEngineTest, DownloadsChecksAndReportsOnePackage) {
  // 3,145,728 bytes sent in pieces of 262,144 make twelve pieces, enough for several progress
  // reports.
  const std::string body = test::installer_bytes(3 << 20);
  server_.route("/files/codex.dmg", Reply{.body = body, .chunk_size = 256 << 10});
  rows_ = {row("codex-mac-arm64", "/files/codex.dmg", "Codex-macOS-arm64.dmg")};
  // The step is longer than the 180 ms between records, so records fall due during the body
  // although the real transfer takes almost no time.
  step_clock(std::chrono::milliseconds(400));  // every chunk is 400 ms after the last

  const auto result = run({"codex-mac-arm64"});
  ASSERT_TRUE(result) << result.error().display_text();

  const fs::path target = installers() / "Codex-macOS-arm64.dmg";
  const std::string digest = sha256_hex(body);
  EXPECT_TRUE(result->ok);
  EXPECT_EQ(result->message, "所选安装包已下载到安装目录，请打开安装包并按系统提示完成安装。");
  EXPECT_EQ(result->downloads_dir, installers().string());
  ASSERT_EQ(result->results.size(), 1u);
  // Comparing the whole struct covers every member at once: id, success, path, digest, text and
  // log path.
  EXPECT_EQ(result->results[0], (PackageDownloadResult{"codex-mac-arm64", true, target.string(),
                                                       digest, "下载完成。", result->log_path}));
  EXPECT_EQ(test::read_file(target), body);
  EXPECT_FALSE(fs::exists(installers() / "Codex-macOS-arm64.dmg.download"));
  EXPECT_EQ(fs::path(*result->log_path).parent_path().filename(), "logs");
  EXPECT_TRUE(fs::path(*result->log_path).filename().string().starts_with("install-"));

  const auto sent = records();
  // At least one "downloading" record is needed between "starting" and "complete", or the loop
  // below would check nothing.
  ASSERT_GE(sent.size(), 3u);
  // The total is null because this record goes out before the server has answered, when no length
  // is known yet.
  EXPECT_EQ(sent.front(), (Json{{"packageId", "codex-mac-arm64"},
                                {"status", "starting"},
                                {"downloaded", 0},
                                {"total", nullptr},
                                {"speedBytesPerSec", 0},
                                {"message", "正在连接下载源。"},
                                {"path", nullptr},
                                {"sha256", nullptr},
                                {"logPath", *result->log_path}}));
  std::uint64_t last_downloaded = 0;
  // Skips the first and last records, which have their own checks, and looks only at those sent
  // while the body arrived.
  for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
    EXPECT_EQ(sent[i]["status"], "downloading");
    EXPECT_EQ(sent[i]["message"], "正在下载。");
    EXPECT_EQ(sent[i]["total"], body.size());
    // The count must grow strictly, starting from zero, so no record may repeat an earlier count
    // or be sent before any byte has come in.
    EXPECT_GT(sent[i]["downloaded"].get<std::uint64_t>(), last_downloaded);
    EXPECT_GT(sent[i]["speedBytesPerSec"].get<std::uint64_t>(), 0u);
    last_downloaded = sent[i]["downloaded"].get<std::uint64_t>();
  }
  const Json& complete = sent.back();
  EXPECT_EQ(complete["status"], "complete");
  EXPECT_EQ(complete["downloaded"], body.size());
  EXPECT_EQ(complete["total"], body.size());
  EXPECT_EQ(complete["path"], target.string());
  EXPECT_EQ(complete["sha256"], digest);
  EXPECT_EQ(complete["message"], "下载完成。");

  const auto lines = log_of(*result);
  // The least a successful batch of one writes: start, preparation, connection, completion and the
  // closing line. Progress lines come in between.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "开始安装任务。系统=macOS，架构=aarch64，安装目录=" + installers().string() +
                          "，选择=codex-mac-arm64");
  // The temporary file is the target name with ".download" appended in the same directory; the
  // target itself appears only when the file is complete.
  EXPECT_EQ(lines[1], "准备下载：codex-mac-arm64，来源=" + server_.url("/files/codex.dmg") +
                          "，目标=" + target.string() + "，临时文件=" + target.string() +
                          ".download");
  EXPECT_EQ(lines[2], "已连接下载源：" + server_.url("/files/codex.dmg") +
                          "，大小=" + std::to_string(body.size()));
  // Covers the lines between the three opening ones and the two closing ones. Writing the bound as
  // i + 2 < size avoids subtracting from an unsigned number.
  for (std::size_t i = 3; i + 2 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("下载中：codex-mac-arm64，已下载=")) << lines[i];
    EXPECT_NE(lines[i].find("，总大小=" + std::to_string(body.size()) + "，速度="),
              std::string::npos);
    EXPECT_TRUE(lines[i].ends_with("/s")) << lines[i];
  }
  // The completion line carries the same size and digest as the result, so the log alone is enough
  // to identify the file that was saved.
  EXPECT_EQ(lines[lines.size() - 2], "下载完成：codex-mac-arm64，文件=" + target.string() +
                                         "，大小=" + std::to_string(body.size()) +
                                         "，SHA-256=" + digest);
  EXPECT_EQ(lines.back(), "下载阶段完成：全部安装包下载成功。");

  const InstallSessionState state = session();
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.selected_ids, std::vector<std::string>{"codex-mac-arm64"});
  ASSERT_TRUE(state.last_result);
  EXPECT_EQ(*state.last_result, *result);
  // The session must hold exactly what was last sent as an event, so a reader who missed the
  // events sees the same state.
  EXPECT_EQ(Json(state.progress.at("codex-mac-arm64")), complete);
}

TEST_F(DownloadEngineTest, ADownloadWithinOneClockInstantSendsNoDownloadingRecord) {
  server_.route("/files/a.dmg",
                Reply{.body = test::installer_bytes(1 << 20), .chunk_size = 64 << 10});
  rows_ = {row("codex-mac-arm64", "/files/a.dmg", "A.dmg")};
  const auto frozen = std::chrono::steady_clock::now();
  // With a clock that never moves, neither the 180 ms interval for records nor the one-second
  // interval for log lines can elapse, however many of the sixteen pieces arrive.
  t_.ctx.clock.steady_now = [frozen] { return frozen; };
  const auto result = run({"codex-mac-arm64"});
  ASSERT_TRUE(result && result->ok);
  std::vector<std::string> statuses;
  for (const Json& record : records()) statuses.push_back(record["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"starting", "complete"}));
  for (const auto& line : log_of(*result)) EXPECT_FALSE(line.starts_with("下载中")) << line;
  // The elapsed time is zero and counts as one millisecond, so 1,048,576 bytes give 1,048,576,000
  // bytes per second.
  EXPECT_EQ(records().back()["speedBytesPerSec"], (1 << 20) * 1000);  // 1 ms at least
}

TEST_F(DownloadEngineTest, UnannouncedLengthIsLoggedAsUnknownAndNotChecked) {
  const std::string body = test::installer_bytes(700 << 10);
  // Neither framing states a length in advance: one body ends with the connection, the other with
  // its last chunk. Both must be accepted as whole when they end properly.
  server_.route(
      "/close",
      Reply{.body = body, .framing = Reply::Framing::close_delimited, .chunk_size = 100 << 10});
  server_.route("/chunked",
                Reply{.body = body, .framing = Reply::Framing::chunked, .chunk_size = 100 << 10});
  rows_ = {row("codex-close", "/close", "Close.dmg"),
           row("codex-chunked", "/chunked", "Chunked.pkg")};
  // A step over one second makes log lines fall due as well as records, so the text for an unknown
  // total can be checked in both.
  step_clock(std::chrono::milliseconds(1100));
  const auto result = run({"codex-close", "codex-chunked"});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok) << Json(*result).dump();
  EXPECT_EQ(test::read_file(installers() / "Close.dmg"), body);
  EXPECT_EQ(test::read_file(installers() / "Chunked.pkg"), body);
  int downloading = 0;
  for (const Json& record : records()) {
    if (record["status"] == "downloading") {
      ++downloading;
      // While the body streams, the total stays null instead of being guessed from what has
      // arrived.
      EXPECT_EQ(record["total"], nullptr);
    }
    if (record["status"] == "complete") {
      // At the end the size is known from the bytes received, so the final record fills in the
      // total.
      EXPECT_EQ(record["total"], body.size());
    }
  }
  EXPECT_GT(downloading, 0);
  const auto lines = log_of(*result);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "已连接下载源：" + server_.url("/close") + "，大小=未知"),
            1);
  const auto progress_line = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("下载中：codex-close，");
  });
  ASSERT_NE(progress_line, lines.end());
  EXPECT_NE(progress_line->find("，总大小=未知，速度="), std::string::npos) << *progress_line;
}

// One faulty answer per case: the package fails with a clear text in its
// result, its log line and its "error" record; an earlier good file of the
// same name stays as it was; nothing lands outside the installers directory.
struct FaultCase {
  const char* name;
  // Scripts the server for one case. It is called inside the test with the fixture's own server,
  // because the table is built before any server exists.
  std::function<void(test::HttpsServer&)> serve;
  std::string message;  // the exact failure text, or empty: the client's own text
  // Tells whether the ".download" file is expected to remain after the failure. It is true only
  // for the two bodies that break off during transfer.
  bool partial_file_left;
};

// Joins the fixture with the parameter interface, so the cases reuse the helpers above while the
// plain tests of DownloadEngineTest stay without parameters.
class DownloadFaultTest : public DownloadEngineTest,
                          public testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaultTest, FailsThePackageCleanly) {
  GetParam().serve(server_);
  rows_ = {row("codex-mac-arm64", "/files/codex.dmg", "Codex-macOS-arm64.dmg")};
  const fs::path target = installers() / "Codex-macOS-arm64.dmg";
  const fs::path temp = installers() / "Codex-macOS-arm64.dmg.download";
  // Placed before the listing is taken, so it counts as already there. Its content is compared
  // later to show that a failed download never replaces a good file.
  test::write_file(target, "an earlier good download");
  const auto before = files_in_home();

  const auto result = run({"codex-mac-arm64"});
  // The call itself succeeds: a package that fails is reported inside the batch result and not as
  // an error of the batch.
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->message, "部分安装包没有下载完成，详情已写入日志。");
  const PackageDownloadResult& package = result->results.at(0);
  EXPECT_FALSE(package.ok);
  EXPECT_EQ(package.path, std::nullopt);
  EXPECT_EQ(package.sha256, std::nullopt);
  EXPECT_EQ(package.log_path, result->log_path);
  // Where the text comes from the HTTP client, only its presence is required, so a different
  // wording there does not break the test.
  if (GetParam().message.empty()) {
    EXPECT_FALSE(package.message.empty());
  } else {
    EXPECT_EQ(package.message, GetParam().message);
  }
  EXPECT_EQ(test::read_file(target), "an earlier good download");
  EXPECT_EQ(fs::exists(temp), GetParam().partial_file_left);

  const auto lines = log_of(*result);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "安装包 codex-mac-arm64 下载失败：" + package.message);
  EXPECT_EQ(lines.back(), "下载阶段完成：部分安装包下载失败。");
  // The error record goes back to zero bytes and an unknown total, whatever had arrived, and shows
  // a general text. The precise reason is found in the result and in the log.
  EXPECT_EQ(records().back(), (Json{{"packageId", "codex-mac-arm64"},
                                    {"status", "error"},
                                    {"downloaded", 0},
                                    {"total", nullptr},
                                    {"speedBytesPerSec", 0},
                                    {"message", "下载失败，详情已写入日志。"},
                                    {"path", nullptr},
                                    {"sha256", nullptr},
                                    {"logPath", *result->log_path}}));

  // The only new files: the batch log and perhaps the partial download.
  auto after = files_in_home();
  // Removes everything that is allowed to exist; whatever is left was written somewhere it should
  // not be.
  for (const auto& file : before) after.erase(file);
  after.erase(fs::relative(*result->log_path, t_.home.home()).string());
  if (GetParam().partial_file_left) after.erase(fs::relative(temp, t_.home.home()).string());
  // The streamed value is evaluated only when the check fails, so begin() is never dereferenced on
  // an empty set.
  EXPECT_TRUE(after.empty()) << *after.begin();
}

// Has static storage, so the lambdas in the table can use it without capturing it.
const std::string kCodexPath = "/files/codex.dmg";

// The cases fall into three groups: transfers that break off and leave their partial file, bodies
// that arrive but are refused for their content, and answers that never lead to an accepted body.
// The last two leave no temporary file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFaultTest,
    testing::Values(
        FaultCase{"cut_short_mid_body",
                  [](auto& s) {
                    // 1,048,576 bytes are announced and 307,200 are sent, in three pieces, so the
                    // client can tell from the length that the body is incomplete.
                    s.route(kCodexPath, Reply{.body = test::installer_bytes(300 << 10),
                                              .announced_length = 1 << 20,
                                              .chunk_size = 100 << 10});
                  },
                  "", true},
        FaultCase{"whole_body_without_length_ended_without_close_notify",
                  // Every byte an installer needs, yet the stream was cut, not
                  // closed: nothing tells this from a body cut short.
                  [](auto& s) {
                    // Without a length, the end of the stream is the only sign that the body is
                    // whole, and TLS marks a proper end with close_notify. If that is missing, the
                    // download has to count as broken even though the content looks right.
                    s.route(kCodexPath, Reply{.body = test::installer_bytes(300 << 10),
                                              .framing = Reply::Framing::close_delimited,
                                              .chunk_size = 100 << 10,
                                              .cut_without_close_notify = true});
                  },
                  "", true},
        FaultCase{"zero_bytes_announced", [](auto& s) { s.route(kCodexPath, Reply{.body = ""}); },
                  "下载到的文件为空，已停止保存。", false},
        FaultCase{
            "zero_bytes_unannounced",
            [](auto& s) { s.route(kCodexPath, Reply{.framing = Reply::Framing::close_delimited}); },
            "下载到的文件为空，已停止保存。", false},
        FaultCase{"portal_page_with_status_200",
                  [](auto& s) {
                    // The status is 200 and the length is correct, so only a look at the content
                    // reveals that this is a web page and not an installer.
                    s.route(kCodexPath,
                            Reply{.headers = {{"Content-Type", "text/html; charset=utf-8"}},
                                  .body = "<!doctype html><title>Wi-Fi 登录</title>" +
                                          std::string(4096, ' ')});
                  },
                  "下载的文件不是有效的安装包。", false},
        FaultCase{"portal_page_without_length",
                  [](auto& s) {
                    // Neither a length nor a content type is scripted here, so the refusal has to
                    // rest on the bytes themselves.
                    s.route(kCodexPath, Reply{.body = "<html>please sign in</html>",
                                              .framing = Reply::Framing::close_delimited});
                  },
                  "下载的文件不是有效的安装包。", false},
        FaultCase{"disk_image_trailer_not_at_the_end",
                  [](auto& s) {
                    // The image is valid up to the 14 bytes added behind it. They push the trailer
                    // away from the end of the file, where a disk image must have it.
                    s.route(kCodexPath,
                            Reply{.body = test::disk_image_with("image") + "appended bytes"});
                  },
                  "下载的文件不是有效的安装包。", false},
        FaultCase{"not_found", [](auto& s) { s.route(kCodexPath, Reply::text(404, "missing")); },
                  "", false},
        FaultCase{"busy", [](auto& s) { s.route(kCodexPath, Reply::text(503, "busy")); }, "",
                  false},
        FaultCase{"redirect_outside_the_allowed_hosts",
                  [](auto& s) {
                    // The target is a working route on the same server, reached under another host
                    // name. The refusal therefore comes from the host rule applied to the redirect
                    // and not from a failed connection.
                    s.route("/elsewhere.dmg", Reply{.body = "bytes from another host"});
                    s.route(kCodexPath,
                            Reply::redirect("https://localhost:" + std::to_string(s.port()) +
                                            "/elsewhere.dmg"));
                  },
                  "服务地址不在允许列表中。", false},
        FaultCase{"redirect_to_http",
                  [](auto& s) {
                    // The host stays the same and only the scheme drops to plain HTTP, which a
                    // redirect may not do any more than a catalogue address.
                    s.route(
                        kCodexPath,
                        Reply::redirect("http://127.0.0.1:" + std::to_string(s.port()) + "/x.dmg"));
                  },
                  "", false},
        FaultCase{"too_many_redirects",
                  [](auto& s) { s.redirect_chain(kCodexPath, 6, "/final.dmg"); }, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadEngineTest, ABodyPastTheSizeCeilingStopsAndKeepsNothing) {
  // An announced size over the ceiling is refused before any byte is
  // written; a body without one (endless, for all the client knows) is cut
  // off at the ceiling. Either way the earlier file stays.
  t_.ctx.settings.max_download_bytes = 256 << 10;
  // The same 1 MiB body in three framings, each four times the ceiling of 262,144 bytes. Only the
  // first gives its size away before the body starts.
  const struct {
    const char* what;
    Reply reply;
  } cases[] = {
      {"announced", Reply{.body = test::installer_bytes(1 << 20)}},
      {"chunked", Reply{.body = test::installer_bytes(1 << 20),
                        .framing = Reply::Framing::chunked,
                        .chunk_size = 64 << 10}},
      {"close_delimited", Reply{.body = test::installer_bytes(1 << 20),
                                .framing = Reply::Framing::close_delimited,
                                .chunk_size = 64 << 10}},
  };
  rows_ = {row("codex-mac-arm64", "/files/codex.dmg", "Codex-macOS-arm64.dmg")};
  const fs::path target = installers() / "Codex-macOS-arm64.dmg";
  test::write_file(target, "an earlier good download");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rounds use the same path and the same row, so the reply is the only thing that changes
    // between them.
    server_.route("/files/codex.dmg", c.reply);
    const auto result = run({"codex-mac-arm64"});
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(result->results.at(0).message, "下载的文件超过大小上限，已停止保存。");
    EXPECT_EQ(test::read_file(target), "an earlier good download");
    // Unlike a transfer that breaks off, a body over the ceiling leaves no partial file, so
    // repeated attempts cannot pile up data.
    EXPECT_FALSE(fs::exists(installers() / "Codex-macOS-arm64.dmg.download"));
  }
  // Exactly at the ceiling is still a whole download.
  const std::string whole = test::installer_bytes(256 << 10);
  // 262,144 bytes against a ceiling of 262,144: the limit itself is allowed and only a byte more
  // is refused. This also replaces the earlier file, as a successful download should.
  server_.route("/files/codex.dmg", Reply{.body = whole, .framing = Reply::Framing::chunked});
  const auto result = run({"codex-mac-arm64"});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok) << Json(*result).dump();
  EXPECT_EQ(test::read_file(target), whole);
}

TEST_F(DownloadEngineTest, SilentServerThatHangsUpFailsThePackage) {
  server_.route("/files/codex.dmg", Reply{.silent = true});
  rows_ = {row("codex-mac-arm64", "/files/codex.dmg", "Codex-macOS-arm64.dmg")};
  // Runs on its own thread because the server must be stopped while the client is still waiting
  // for an answer. The request count shows when that point is reached.
  auto batch = std::async(std::launch::async, [&] { return run({"codex-mac-arm64"}); });
  while (server_.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Closes the connection before any head was sent, so the client sees a hang-up and does not have
  // to wait for a time limit.
  server_.stop();
  const auto result = batch.get();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->results.at(0).ok);
  EXPECT_FALSE(fs::exists(installers() / "Codex-macOS-arm64.dmg"));
  EXPECT_FALSE(fs::exists(installers() / "Codex-macOS-arm64.dmg.download"));
}

// One combination of received and announced size. An announced size without a value stands for a
// reply that gave no length.
struct SizeCase {
  const char* name;
  std::uint64_t received;
  std::optional<std::uint64_t> announced;
  std::string code;  // empty: accepted
};

class ReceivedSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ReceivedSizeTest, RefusesEmptyAndMismatchedBodies) {
  // The third argument is the package's display name; it comes back unchanged as the detail of the
  // error.
  const auto checked =
      check_received_size(GetParam().received, GetParam().announced, "Codex / ChatGPT 桌面端");
  // Accepted cases end here, because the checks below read an error that a successful result does
  // not hold.
  if (GetParam().code.empty()) {
    EXPECT_TRUE(checked);
    return;
  }
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code(), GetParam().code);
  EXPECT_EQ(checked.error().to_ui().detail, "Codex / ChatGPT 桌面端");
}

// An empty body is judged before the sizes are compared: 0 of 10 gives empty_download and not
// download_incomplete, and 0 of 0 is refused although the numbers match. A body that is too long,
// 11 of 10, is refused just like one that is too short.
INSTANTIATE_TEST_SUITE_P(Cases, ReceivedSizeTest,
                         testing::Values(SizeCase{"as_announced", 10, 10, ""},
                                         SizeCase{"unannounced", 10, {}, ""},
                                         SizeCase{"empty_unannounced", 0, {}, "empty_download"},
                                         SizeCase{"empty_announced_zero", 0, 0, "empty_download"},
                                         SizeCase{"empty_announced_more", 0, 10, "empty_download"},
                                         SizeCase{"shorter", 9, 10, "download_incomplete"},
                                         SizeCase{"longer", 11, 10, "download_incomplete"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::install
