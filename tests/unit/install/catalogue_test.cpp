/*
 * Tests the list of installers offered for download and the rules for their file names and URLs.
 * The file name and URL tables feed bad input and compare the exact error that the page would
 * receive. The row tests call catalogue_rows directly with a fixed detection result, while the
 * last two tests go through get_install_packages and install_packages with fake programs, to show
 * which of the two looks for Codex on the machine.
 */
#include "install/catalogue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "install/commands.hpp"
#include "platform/candidates.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

struct FileNameCase {
  const char* name;
  std::string file_name;
  // Selects the branch in the test body: without a code the name must be accepted, otherwise code,
  // message and detail are all compared.
  std::optional<std::string> code;    // none: accepted
  // No value and an empty string differ here: "Codex" has no extension and expects a detail of "",
  // while an unsafe name expects no detail at all.
  std::optional<std::string> detail;  // of invalid_file_type
};

void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class ValidateFileNameTest : public testing::TestWithParam<FileNameCase> {};

TEST_P(ValidateFileNameTest, AcceptsOnlySafeInstallerNames) {
  const auto result = validate_file_name(GetParam().file_name);
  if (!GetParam().code) {
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a successful result.
    EXPECT_TRUE(result) << result.error().to_ui().code;
    return;
  }
  ASSERT_FALSE(result);
  const UiError error = result.error().to_ui();
  EXPECT_EQ(error.code, *GetParam().code);
  // The table uses just two codes, so whatever is not invalid_file_name must carry the file type
  // message. A third code would need its own text here.
  EXPECT_EQ(error.message, *GetParam().code == "invalid_file_name"
                               ? "安装包文件名不安全。"
                               : "安装包文件类型不在允许范围内。");
  EXPECT_EQ(error.detail, GetParam().detail);
}

// The suffix takes 4 bytes, so 160 gives 156 letters plus ".dmg". The argument must be at least 4,
// because the unsigned subtraction would wrap around below that.
std::string name_of_length(std::size_t bytes) { return std::string(bytes - 4, 'a') + ".dmg"; }

// `ascii` letters, 35 three-byte characters and ".dmg": ascii + 109 bytes.
std::string wide_name(std::size_t ascii) {
  // Shows that the limit counts bytes and not characters: 51 letters give 51 + 105 + 4 = 160
  // bytes, which is accepted although the name has only 90 characters, and 52 letters give 161,
  // which is refused.
  std::string name(ascii, 'a');
  for (int i = 0; i < 35; ++i) name += "包";
  return name + ".dmg";
}

const std::optional<std::string> kName = "invalid_file_name";
const std::optional<std::string> kType = "invalid_file_type";

// The NUL case passes its length, 13, because a string built from the bare literal would end at
// "setup" and be refused for its type instead. Only the part after the last dot counts as the
// type, so "Codex.tar.gz" reports "gz". Lower-casing touches ASCII letters alone: "ZIP" becomes
// "zip", while "DMĞ" becomes "dmĞ". Unsafe names are reported as such even when they end in an
// allowed type, as "../setup.dmg" does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateFileNameTest,
    testing::Values(FileNameCase{"codex_row", "Codex-macOS-arm64.dmg", {}, {}},
                    FileNameCase{"flclash_row", "FlClash-0.8.94-macos-arm64.dmg", {}, {}},
                    FileNameCase{"upper_case_dmg", "SETUP.DMG", {}, {}},
                    FileNameCase{"mixed_case_msix", "app.MsIx", {}, {}},
                    FileNameCase{"pkg_and_exe", "a.b.pkg", {}, {}},
                    FileNameCase{"exe", "setup.exe", {}, {}},
                    FileNameCase{"utf8_name", "安装包.dmg", {}, {}},
                    FileNameCase{"exactly_160_bytes", name_of_length(160), {}, {}},
                    FileNameCase{"161_bytes", name_of_length(161), kName, {}},
                    FileNameCase{"160_bytes_of_utf8", wide_name(51), {}, {}},
                    FileNameCase{"161_bytes_of_utf8", wide_name(52), kName, {}},
                    FileNameCase{"empty", "", kName, {}},
                    FileNameCase{"slash", "dir/setup.dmg", kName, {}},
                    FileNameCase{"backslash", "dir\\setup.dmg", kName, {}},
                    FileNameCase{"parent", "../setup.dmg", kName, {}},
                    FileNameCase{"two_dots_inside", "setup..dmg", kName, {}},
                    FileNameCase{"leading_dot", ".setup.dmg", kName, {}},
                    FileNameCase{"just_dot", ".", kName, {}},
                    FileNameCase{"nul_byte", std::string("setup\0.sh.dmg", 13), kName, {}},
                    FileNameCase{"line_feed", "setup\n[12:00] fake line.dmg", kName, {}},
                    FileNameCase{"delete_char", "setup\x7f.dmg", kName, {}},
                    FileNameCase{"tar_gz", "Codex.tar.gz", kType, "gz"},
                    FileNameCase{"no_dot", "Codex", kType, ""},
                    FileNameCase{"ends_with_dot", "Codex.", kType, ""},
                    FileNameCase{"upper_case_other", "Codex.ZIP", kType, "zip"},
                    FileNameCase{"non_ascii_left_alone", "Codex.DMĞ", kType, "dmĞ"},
                    FileNameCase{"download_suffix", "Codex.dmg.download", kType, "download"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both hosts used in the URLs are also in allowed_hosts, so these settings are valid as they
// stand. A test that changes a host must change the list too, unless it wants the refusal.
Settings catalogue_settings() {
  Settings settings;
  settings.codex_package_mirror_url = "https://mirror.example:8443/latest/mac-arm64";
  settings.package_server_base_url = "https://dl.example";
  settings.allowed_hosts = {"mirror.example", "dl.example"};
  return settings;
}

// Detection changes only the first row, where installed and selectedByDefault are opposites: a
// detected Codex is marked as installed and no longer preselected. The second row is the same in
// both cases.
Json expected_rows(bool codex_detected) {
  return Json::array({
      Json{{"id", "codex-mac-arm64"},
           {"name", "Codex / ChatGPT 桌面端"},
           {"description", "Apple 芯片 Mac 安装包"},
           {"category", "codex"},
           {"required", false},
           {"selectedByDefault", !codex_detected},
           {"url", "https://mirror.example:8443/latest/mac-arm64"},
           {"fileName", "Codex-macOS-arm64.dmg"},
           {"sourceHost", "mirror.example"},
           {"installed", codex_detected},
           {"installHint", "下载后打开 DMG，把应用拖入“应用程序”。"}},
      Json{{"id", "flclash-mac-arm64"},
           {"name", "FLClash"},
           {"description", "Apple 芯片 Mac，可选代理工具"},
           {"category", "optional"},
           {"required", false},
           {"selectedByDefault", false},
           {"url", "https://dl.example/assets/FlClash-0.8.94-macos-arm64-3acab87e.dmg"},
           {"fileName", "FlClash-0.8.94-macos-arm64.dmg"},
           {"sourceHost", "dl.example"},
           {"installed", false},
           {"installHint", "可选项。下载后打开 DMG 安装。"}},
  });
}

TEST(CatalogueRows, FollowCodexDetection) {
  for (const bool detected : {false, true}) {
    const auto rows = catalogue_rows(catalogue_settings(), detected);
    ASSERT_TRUE(rows) << rows.error().display_text();
    EXPECT_EQ(Json(*rows).dump(2), expected_rows(detected).dump(2)) << "detected " << detected;
  }
}

TEST(CatalogueRows, SourceHostIsTheParsersHost) {
  Settings settings = catalogue_settings();
  // User name, password, port, query and fragment are all present, and the host has mixed case.
  // The expected source_host is the lower-case host alone, and the allow list is matched against
  // that form.
  settings.codex_package_mirror_url = "https://USER:pw@Mirror.Example:9/latest/mac-arm64?q#f";
  // An IPv6 host keeps its brackets, both in the allow list and in the reported source_host.
  settings.package_server_base_url = "https://[::1]:8443";
  settings.allowed_hosts = {"mirror.example", "[::1]"};
  const auto rows = catalogue_rows(settings, false);
  ASSERT_TRUE(rows) << rows.error().display_text();
  EXPECT_EQ((*rows)[0].source_host, "mirror.example");
  EXPECT_EQ((*rows)[0].url, settings.codex_package_mirror_url) << "the URL is kept as written";
  EXPECT_EQ((*rows)[1].source_host, "[::1]");
}

struct BadUrlCase {
  const char* name;
  // The mirror URL feeds the first row and the server URL the second, so a case can spoil either
  // row alone.
  std::string mirror_url;
  std::string server_url;
  UiError error;
};

void PrintTo(const BadUrlCase& c, std::ostream* os) { *os << c.name; }

class CatalogueUrlTest : public testing::TestWithParam<BadUrlCase> {};

// There is no partial list: with a valid first row and a refused second one, the caller still gets
// only the error.
TEST_P(CatalogueUrlTest, AnyBadRowFailsTheWholeList) {
  Settings settings = catalogue_settings();
  settings.codex_package_mirror_url = GetParam().mirror_url;
  settings.package_server_base_url = GetParam().server_url;
  const auto rows = catalogue_rows(settings, false);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().to_ui(), GetParam().error);
}

// Hosts must match an allowed entry exactly. "dl.example.evil" is refused although it begins with
// an allowed host, and "mirror.example." is refused for its final dot. The plain HTTP case uses an
// allowed host, so that only the scheme can cause its error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueUrlTest,
    testing::Values(BadUrlCase{"plain_http_mirror",
                               "http://mirror.example/latest/mac-arm64",
                               "https://dl.example",
                               {"https_required", "服务地址必须使用 HTTPS。", std::nullopt}},
                    BadUrlCase{"foreign_mirror_host",
                               "https://evil.example/latest/mac-arm64",
                               "https://dl.example",
                               {"host_not_allowed", "服务地址不在允许列表中。", "evil.example"}},
                    BadUrlCase{"foreign_server_host_second_row",
                               "https://mirror.example/latest/mac-arm64",
                               "https://dl.example.evil",
                               {"host_not_allowed", "服务地址不在允许列表中。", "dl.example.evil"}},
                    BadUrlCase{
                        "trailing_dot_host",
                        "https://mirror.example./latest/mac-arm64",
                        "https://dl.example",
                        {"host_not_allowed", "服务地址不在允许列表中。", "mirror.example."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueRows, UnparsableUrlIsInvalidUrl) {
  Settings settings = catalogue_settings();
  // Without a scheme this is no absolute URL, so it fails in parsing, before the scheme or host
  // rules could apply.
  settings.codex_package_mirror_url = "latest/mac-arm64";
  const auto rows = catalogue_rows(settings, false);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().code(), "invalid_url");
  EXPECT_EQ(rows.error().to_ui().message, "服务地址格式不正确。");
  // Only the presence of a detail is checked, so the test does not depend on its wording.
  EXPECT_TRUE(rows.error().to_ui().detail.has_value());
}

TEST(InstallPackages, ThePageListRunsCodexDetectionAndIgnoresFlClash) {
  test::TestContext t("https://127.0.0.1:9");
  test::FakeBin bin(t.home.root() / "bin");
  t.ctx.platform.flavor = platform::Flavor::macos;
  t.ctx.platform.bin_dir = bin.dir();
  t.ctx.platform.applications_root = t.home.root() / "system";
  // The shell lookup fails, as it does when the command is unknown, so the first call must report
  // Codex as not installed.
  bin.add("zsh", {.exit_code = 1});
  // This application folder exists during both calls, yet the FLClash row has to stay at installed
  // false, because only Codex is looked for.
  fs::create_directories(t.home.home() / "Applications/FlClash.app");

  auto rows = test::run_task(get_install_packages(t.ctx));
  ASSERT_TRUE(rows) << rows.error().display_text();
  EXPECT_FALSE((*rows)[0].installed);
  EXPECT_TRUE((*rows)[0].selected_by_default);
  // Exactly one shell call with these arguments is expected; a repeated lookup would add an entry
  // and fail the comparison.
  EXPECT_EQ(bin.calls("zsh"), (test::FakeBin::Calls{{"-lc", "command -v codex"}}));

  // The second call finds this program in the user's own directory, although the shell still
  // answers with exit code 1.
  test::FakeBin(t.home.home() / ".local/bin").add("codex", {.out = "codex-cli 0.46.0\n"});
  const auto answer = test::run_task(get_install_packages(t.ctx));
  ASSERT_TRUE(answer) << answer.error().display_text();
  // As the page reads it.
  const Json page_rows = *answer;
  ASSERT_EQ(page_rows.size(), 2u);
  EXPECT_EQ(page_rows[0]["installed"], true);
  EXPECT_EQ(page_rows[0]["selectedByDefault"], false);
  EXPECT_EQ(page_rows[1]["installed"], false);
  EXPECT_EQ(page_rows[1]["selectedByDefault"], false);
  EXPECT_EQ(page_rows[0]["url"], t.ctx.settings.codex_package_mirror_url);
}

// A download or an opened installer only looks rows up by id: no child
// process runs for it, even with Codex there to be found.
TEST(InstallPackages, TheLookupCatalogueRunsNoDetection) {
  test::TestContext t("https://127.0.0.1:9");
  test::FakeBin bin(t.home.root() / "bin");
  t.ctx.platform.flavor = platform::Flavor::macos;
  t.ctx.platform.bin_dir = bin.dir();
  // Both ways of finding Codex are prepared to succeed, so a detection run by mistake would leave
  // a recorded call.
  bin.add("zsh", {.out = "/somewhere/codex\n"});
  test::FakeBin user_bin(t.home.home() / ".local/bin");
  user_bin.add("codex", {.out = "codex-cli 0.46.0\n"});

  const auto rows = install_packages(t.ctx.settings);
  ASSERT_TRUE(rows) << rows.error().display_text();
  // The lookup rows equal those for an undetected Codex, so their installed field says nothing
  // about this machine.
  EXPECT_EQ(*rows, *catalogue_rows(t.ctx.settings, false));
  EXPECT_TRUE(bin.calls("zsh").empty());
  EXPECT_TRUE(user_bin.calls("codex").empty());
}

}  // namespace
}  // namespace cxa::install
