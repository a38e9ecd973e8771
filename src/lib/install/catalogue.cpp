/*
 * Builds the installer catalogue and refuses it whole when one row breaks a rule. catalogue_rows
 * writes each row with an empty source_host and passes it through install_package, which checks
 * the URL, then the file name, and fills in the host. Two callers differ only in the detection
 * flag: install_packages passes false, get_install_packages first waits for Codex detection.
 * Nothing is cached, so a changed setting shows in the next call.
 */
#include "install/catalogue.hpp"

#include <algorithm>
#include <array>

#include "core/json_answer.hpp"
#include "core/text.hpp"
#include "install/commands.hpp"
#include "platform/detection.hpp"
#include "url/url_policy.hpp"
#include "url/whatwg_url.hpp"

namespace cxa::install {
namespace {

constexpr std::size_t kMaxFileNameBytes = 160;
// Lower case and without the dot, because validate_file_name compares them with the lower-cased
// text after the last dot.
constexpr std::array<std::string_view, 4> kInstallerExtensions = {"dmg", "pkg", "exe", "msix"};

AppError unsafe_file_name() { return AppError::user("invalid_file_name", "安装包文件名不安全。"); }

bool is_control(char c) {
  // Where char is signed, the non-ASCII bytes of a UTF-8 name are negative and would count as
  // below 0x20 without this cast; 0x7F is DEL.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

CXA_JSON_ANSWER(InstallPackage, id, name, description, category, required, selected_by_default, url,
                file_name, source_host, installed, install_hint)

Result<void> validate_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes) return fail(unsafe_file_name());
  if (name.find_first_of("/\\") != std::string_view::npos) return fail(unsafe_file_name());
  // Matches two dots anywhere, not only as a whole path component, so "a..dmg" is refused too.
  if (name.find("..") != std::string_view::npos) return fail(unsafe_file_name());
  if (name.front() == '.') return fail(unsafe_file_name());
  // A NUL would cut the name short at the operating system; other control
  // characters have no place in a stored installer's name or a log line.
  if (std::ranges::any_of(name, is_control)) return fail(unsafe_file_name());

  // Only the last extension counts: "Setup.pkg.EXE" gives "exe" and passes. A name without a dot,
  // or ending in one, gives an empty extension and fails as invalid_file_type.
  const auto dot = name.rfind('.');
  const std::string extension =
      dot == std::string_view::npos ? std::string() : ascii_lower(name.substr(dot + 1));
  if (std::ranges::find(kInstallerExtensions, extension) != kInstallerExtensions.end()) return {};
  return fail(AppError::user("invalid_file_type", "安装包文件类型不在允许范围内。", extension));
}

Result<InstallPackage> install_package(const Settings& settings, InstallPackage row) {
  // The URL comes first, so a row that breaks both rules reports the URL's error.
  CXA_TRY(ensure_allowed_url(settings, row.url));
  CXA_TRY(validate_file_name(row.file_name));
  auto parsed = whatwg::parse_scheme_and_host(row.url);
  if (!parsed) return fail(AppError::user("invalid_url", "服务地址格式不正确。", parsed.error()));
  row.source_host = std::move(parsed->host);
  return row;
}

Result<std::vector<InstallPackage>> catalogue_rows(const Settings& settings, bool codex_detected) {
  std::vector<InstallPackage> rows;
  // CXA_TRY leaves the function at a refused row, so the rows gathered before it are dropped. A
  // detected Codex is marked installed and no longer preselected.
  rows.push_back(CXA_TRY(
      install_package(settings, InstallPackage{
                                    .id = "codex-mac-arm64",
                                    .name = "Codex / ChatGPT 桌面端",
                                    .description = "Apple 芯片 Mac 安装包",
                                    .category = "codex",
                                    .required = false,
                                    .selected_by_default = !codex_detected,
                                    .url = settings.codex_package_mirror_url,
                                    .file_name = "Codex-macOS-arm64.dmg",
                                    .source_host = {},
                                    .installed = codex_detected,
                                    .install_hint = "下载后打开 DMG，把应用拖入“应用程序”。",
                                })));
  // The detection flag has no say here: this row is neither preselected nor marked installed.
  rows.push_back(CXA_TRY(
      install_package(settings, InstallPackage{
                                    .id = "flclash-mac-arm64",
                                    .name = "FLClash",
                                    .description = "Apple 芯片 Mac，可选代理工具",
                                    .category = "optional",
                                    .required = false,
                                    .selected_by_default = false,
                                    .url = settings.package_server_base_url +
                                           "/assets/FlClash-0.8.94-macos-arm64-3acab87e.dmg",
                                    .file_name = "FlClash-0.8.94-macos-arm64.dmg",
                                    .source_host = {},
                                    .installed = false,
                                    .install_hint = "可选项。下载后打开 DMG 安装。",
                                })));
  return rows;
}

Result<std::vector<InstallPackage>> install_packages(const Settings& settings) {
  return catalogue_rows(settings, false);
}

Task<Result<std::vector<InstallPackage>>> get_install_packages(Context& ctx) {
  const bool codex_detected =
      (co_await platform::detect_codex(ctx.platform, user_home(ctx))).found();
  co_return catalogue_rows(ctx.settings, codex_detected);
}

}  // namespace cxa::install
