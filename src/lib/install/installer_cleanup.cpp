/*
 * Deletes an installer, then a temporary download left beside it, and builds the log sentences
 * from both outcomes. Errors become text in the report.
 */
#include "install/installer_cleanup.hpp"

#include <system_error>

#include "core/display_text.hpp"
#include "core/result.hpp"

namespace cxa::install {
namespace {

std::string error_text(std::error_code error) { return AppError::file(error).display_text(); }

}  // namespace

std::string cleanup_installer_file(const std::filesystem::path& path) {
  std::string report;
  std::error_code error;
  if (std::filesystem::remove(path, error)) {
    report = "安装包已删除。";
  } else if (!error || error == std::errc::no_such_file_or_directory) {
    // remove answers false with no error when nothing was there, which tells a missing file from a
    // failed deletion.
    report = "安装包已经不存在。";
  } else {
    report = "安装包删除失败：" + error_text(error);
  }

  const std::string name = path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return report;
  const std::filesystem::path temp = path.parent_path() / (name + ".download");
  std::error_code probe;
  // symlink_status does not follow links, so even a dangling link of that name is found and
  // removed itself.
  if (!std::filesystem::exists(std::filesystem::symlink_status(temp, probe))) return report;
  std::error_code removal;
  if (std::filesystem::remove(temp, removal)) {
    report += " 临时下载文件已删除。";
  } else if (removal) {
    report += " 临时下载文件删除失败：" + error_text(removal);
  }
  return report;
}

}  // namespace cxa::install
