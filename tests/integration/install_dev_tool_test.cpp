// Package installation end to end through the developer tool: the macOS
// target values, a temporary home, a fake "open" and zsh, and the packages on
// a local HTTPS server.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/identity.hpp"
#include "install/sha256.hpp"
#include "support/fake_programs.hpp"
#include "support/https_server.hpp"
#include "support/installer_bytes.hpp"
#include "support/temp_home.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;

// Drives downloading, opening and the install log through the developer tool, with packages from a
// local server and a fake `open` that records what it is given. The fixture writes the settings,
// routes the mirror address through a redirect to the package body and adds the fakes; invoke()
// then runs one command with its JSON arguments. Tests compare the answer, the events, the log and
// the files under installers(). Settings or routes a test wants changed have to be replaced before
// it calls invoke().
struct InstallDevTool {
  HttpsServer server;
  TempHome home;
  ClearedProxyEnv no_proxies;
  FakeBin fakes{home.root() / "fakes"};
  fs::path settings_file = home.root() / "settings.json";
  // Kept as a member so that tests can compare the saved file, its size and its digest with what
  // was served. 2 << 20 is 2,097,152 bytes.
  std::string body = installer_bytes(2 << 20);

  InstallDevTool() {
    write_settings_file(settings_file, test_settings(server.base_url()));
    server.route("/latest/mac-arm64", Reply::redirect("/files/codex.dmg"));
    // Ten pieces 60 ms apart: the body takes longer than one record interval.
    server.route("/files/codex.dmg", Reply{.body = body,
                                           .chunk_size = body.size() / 10,
                                           .chunk_delay = std::chrono::milliseconds(60)});
    fakes.add("open");
    fakes.add("zsh");
  }

  DevToolRun invoke(const std::string& command, const Json& args = Json::object()) const {
    return run_dev_tool({"--target", "macos-arm64", "--platform-bin", fakes.dir().string(),
                         "--settings", settings_file.string(), "invoke", command, args.dump()});
  }

  // Works out the path on its own, so the tests also pin where the tool puts its files.
  fs::path installers() const {
    return home.home() / "Library/Application Support" / std::string(kAppIdentifier) / "installers";
  }
};

// Strips the prefix of each log line and returns the messages. The bracket opens at index 0 and
// closes at 20, a space follows, and the message starts at 22. The 19 characters between the
// brackets are not compared.
std::vector<std::string> log_messages(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream text(read_file(file));
  for (std::string line; std::getline(text, line);) {
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(20, 2), "] ");
    lines.push_back(line.substr(22));
  }
  return lines;
}

TEST(InstallDevTool, DownloadsTheCodexPackageThroughTheMirror) {
  InstallDevTool tool;
  const DevToolRun run =
      tool.invoke("download_install_packages", {{"packageIds", {"codex-mac-arm64"}}});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json answer = run.answer();
  const fs::path target = tool.installers() / "Codex-macOS-arm64.dmg";
  const std::string digest = install::sha256_hex(tool.body);

  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["downloadsDir"], tool.installers().string());
  ASSERT_EQ(answer["results"].size(), 1u);
  const Json& result = answer["results"][0];
  // Compares the whole object, so an added or missing field fails too. The log path is taken from
  // the answer itself and is put to use below, where the log is read.
  EXPECT_EQ(result, (Json{{"packageId", "codex-mac-arm64"},
                          {"ok", true},
                          {"path", target.string()},
                          {"sha256", digest},
                          {"message", "下载完成。"},
                          {"logPath", answer["logPath"]}}));
  EXPECT_EQ(read_file(target), tool.body);
  // Looks through the whole home, so a temporary file left in another directory would be found as
  // well.
  for (const auto& entry : fs::recursive_directory_iterator(tool.home.home())) {
    EXPECT_NE(entry.path().extension(), ".download") << entry.path();
  }

  const auto events = run.events();
  // One starting, at least one downloading and one complete event. How many come in between
  // depends on timing, so just the ends are checked exactly.
  ASSERT_GE(events.size(), 3u);
  for (const Json& event : events) EXPECT_EQ(event["event"], "install-download-progress");
  EXPECT_EQ(events.front()["payload"]["status"], "starting");
  EXPECT_EQ(events.back()["payload"]["status"], "complete");
  EXPECT_EQ(events.back()["payload"]["downloaded"], tool.body.size());
  EXPECT_EQ(events.back()["payload"]["sha256"], digest);
  int downloading = 0;
  // Each comparison adds 0 or 1, which makes the sum a count.
  for (const Json& event : events) downloading += event["payload"]["status"] == "downloading";
  EXPECT_GE(downloading, 1);

  const auto lines = log_messages(answer["logPath"].get<std::string>());
  // Three opening and two closing lines are fixed. Others may come between them, so the closing
  // ones are indexed from the end.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "开始安装任务。系统=macOS，架构=aarch64，安装目录=" +
                          tool.installers().string() + "，选择=codex-mac-arm64");
  EXPECT_EQ(lines[1], "准备下载：codex-mac-arm64，来源=" + tool.server.url("/latest/mac-arm64") +
                          "，目标=" + target.string() + "，临时文件=" + target.string() +
                          ".download");
  // The line before names the mirror address from the settings; this one names the address reached
  // after the redirect.
  EXPECT_EQ(lines[2], "已连接下载源：" + tool.server.url("/files/codex.dmg") +
                          "，大小=" + std::to_string(tool.body.size()));
  EXPECT_EQ(lines[lines.size() - 2], "下载完成：codex-mac-arm64，文件=" + target.string() +
                                         "，大小=" + std::to_string(tool.body.size()) +
                                         "，SHA-256=" + digest);
  EXPECT_EQ(lines.back(), "下载阶段完成：全部安装包下载成功。");
}

// The stall limit comes from the settings file: a head, then silence.
TEST(InstallDevTool, ADownloadThatStallsEndsAfterTheSettingsStallLimit) {
  InstallDevTool tool;
  Settings settings = test_settings(tool.server.base_url());
  // Two seconds keep the test short.
  settings.download_stall = std::chrono::milliseconds(2000);
  write_settings_file(tool.settings_file, settings);
  // Promises 4000 bytes and sends none while the connection stays open, so the download gets
  // neither data nor an end of the body.
  tool.server.route("/files/codex.dmg", Reply{.announced_length = 4000, .silent_after_head = true});
  const DevToolRun run =
      tool.invoke("download_install_packages", {{"packageIds", {"codex-mac-arm64"}}});
  // A failed download is still an answered command: the exit code is 0 and the failure stands in
  // the results.
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json answer = run.answer();
  EXPECT_EQ(answer["ok"], false);
  ASSERT_EQ(answer["results"].size(), 1u);
  EXPECT_EQ(answer["results"][0]["message"], "下载已停滞，请检查网络后重试。");
  EXPECT_FALSE(fs::exists(tool.installers() / "Codex-macOS-arm64.dmg"));
}

TEST(InstallDevTool, AFreshProcessHasNoSessionAndNoLog) {
  InstallDevTool tool;
  DevToolRun run = tool.invoke("get_install_session");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.answer(), (Json{{"running", false},
                                {"selectedIds", Json::array()},
                                {"progress", Json::array()},
                                {"result", nullptr},
                                {"logPath", nullptr}}));
  // Reading a log that does not exist is no error and gives empty text, while opening it below
  // fails with a code.
  run = tool.invoke("read_install_log");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.answer(), (Json{{"path", nullptr}, {"text", ""}, {"exists", false}}));
  run = tool.invoke("open_install_log");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer(), (Json{{"code", "install_log_missing"},
                                {"message", "还没有安装日志。"},
                                {"detail", nullptr}}));
  EXPECT_TRUE(tool.fakes.calls("open").empty());
}

TEST(InstallDevTool, OpenInstallDirOpensTheInstallersDirectory) {
  InstallDevTool tool;
  const DevToolRun run = tool.invoke("open_install_dir");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.answer(), nullptr);
  // Exactly one call, with the directory as its single argument.
  EXPECT_EQ(tool.fakes.calls("open"), (FakeBin::Calls{{tool.installers().string()}}));
}

TEST(InstallDevTool, OpenInstallerHandsTheImageToTheOpener) {
  InstallDevTool tool;
  const fs::path image = tool.installers() / "Codex-macOS-arm64.dmg";
  // Five arbitrary bytes will do, because the fake opener just records the path.
  write_file(image, "image");
  const DevToolRun run =
      tool.invoke("open_installer", {{"packageId", "codex-mac-arm64"}, {"path", image.string()}});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.answer(), nullptr);
  EXPECT_EQ(tool.fakes.calls("open"), (FakeBin::Calls{{image.string()}}));
  const auto events = run.events();
  ASSERT_EQ(events.size(), 1u);
  // 3 and 4 are not byte counts, as the file has 5 bytes. The digest and the log path are null
  // because no download ran in this process.
  EXPECT_EQ(events[0]["payload"], (Json{{"packageId", "codex-mac-arm64"},
                                        {"status", "installing"},
                                        {"downloaded", 3},
                                        {"total", 4},
                                        {"speedBytesPerSec", 0},
                                        {"message", "已打开安装包，正在等待系统安装完成。"},
                                        {"path", image.string()},
                                        {"sha256", nullptr},
                                        {"logPath", nullptr}}));
}

struct Refusal {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string package_id;
  std::string file;  // under the installers directory, or "/outside" for the home root
  Json expected;
};

class InstallDevToolRefusal : public testing::TestWithParam<Refusal> {};

// Lays out the same files for each case, so apart from the missing file a refusal comes from the
// rule under test and not from an absent path.
TEST_P(InstallDevToolRefusal, RefusesAndOpensNothing) {
  InstallDevTool tool;
  write_file(tool.home.root() / "outside.dmg", "outside");
  write_file(tool.installers() / "Codex-macOS-arm64.dmg", "image");
  write_file(tool.installers() / "Codex-macOS-arm64.dmg.download", "part");
  write_file(tool.installers() / "notes.txt", "text");
  fs::create_directories(tool.installers() / "folder.dmg");
  // The link lies in the right directory and has the right extension; what is wrong is its target,
  // outside the installers directory.
  fs::create_symlink(tool.home.root() / "outside.dmg", tool.installers() / "link.dmg");
  const fs::path path = GetParam().file == "/outside" ? tool.home.root() / "outside.dmg"
                                                      : tool.installers() / GetParam().file;
  const DevToolRun run = tool.invoke(
      "open_installer", {{"packageId", GetParam().package_id}, {"path", path.string()}});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  Json answer = run.answer();
  // The detail of a file error is dropped before comparing, so that case pins the code and the
  // message alone.
  if (GetParam().expected["code"] == "file_error") answer["detail"] = nullptr;
  EXPECT_EQ(answer, GetParam().expected);
  EXPECT_TRUE(tool.fakes.calls("open").empty());
  // A refusal comes before the installing event that a successful open sends.
  EXPECT_TRUE(run.events().empty());
}

// Builds an error answer in the tool's three-field form; detail is null unless a case gives one.
Json ui_error(const char* code, const char* message, Json detail = nullptr) {
  return Json{{"code", code}, {"message", message}, {"detail", std::move(detail)}};
}

// For a wrong type the detail is the last extension without its dot, so
// Codex-macOS-arm64.dmg.download gives "download". The NUL case passes an explicit length because
// a plain literal would end at the NUL, leaving the name of a file that exists. The unknown
// package points at a valid image, so its id is the one thing wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallDevToolRefusal,
    testing::Values(
        Refusal{"outside", "codex-mac-arm64", "/outside",
                ui_error("installer_path_not_allowed", "只能打开本应用下载到安装目录的安装包。")},
        Refusal{"link_out", "codex-mac-arm64", "link.dmg",
                ui_error("installer_path_not_allowed", "只能打开本应用下载到安装目录的安装包。")},
        Refusal{"directory", "codex-mac-arm64", "folder.dmg",
                ui_error("installer_path_not_allowed", "只能打开本应用下载到安装目录的安装包。")},
        Refusal{
            "temporary_download", "codex-mac-arm64", "Codex-macOS-arm64.dmg.download",
            ui_error("installer_type_not_allowed", "这个文件类型不是允许的安装包。", "download")},
        Refusal{"wrong_type", "codex-mac-arm64", "notes.txt",
                ui_error("installer_type_not_allowed", "这个文件类型不是允许的安装包。", "txt")},
        Refusal{"nul_inside", "codex-mac-arm64", std::string("Codex-macOS-arm64.dmg\0.txt", 25),
                ui_error("installer_path_not_allowed", "只能打开本应用下载到安装目录的安装包。")},
        Refusal{"missing", "codex-mac-arm64", "missing.dmg",
                ui_error("file_error", "文件操作没有完成。")},
        Refusal{"unknown_package", "nope", "Codex-macOS-arm64.dmg",
                ui_error("package_not_found", "安装包不在当前系统可选范围内。", "nope")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cxa::test
