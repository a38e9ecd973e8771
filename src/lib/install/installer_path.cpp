/*
 * Decides which files may be opened as installers. resolve_installer_path resolves the directory
 * and the file first, then judges the resolved path by location, file kind and extension, so a
 * link is judged by its target.
 */
#include "install/installer_path.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/display_text.hpp"
#include "core/text.hpp"
#include "system/path_inside.hpp"

namespace cxa::install {
std::string installer_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (!is_valid_utf8(name)) return {};
  std::string extension = file.extension().string();
  // extension() keeps the dot: "Setup.DMG" gives ".DMG", then "DMG", and finally "dmg". A name
  // without an extension stays empty, which the allowed list refuses.
  if (extension.starts_with('.')) extension.erase(0, 1);
  return ascii_lower(extension);
}

// Compares exactly, so the caller must pass the extension lower-cased and without its dot, as
// installer_extension returns it.
bool is_allowed_installer_type(std::string_view lower_extension) {
  constexpr std::array<std::string_view, 4> kAllowed{"dmg", "msix", "exe", "pkg"};
  return std::find(kAllowed.begin(), kAllowed.end(), lower_extension) != kAllowed.end();
}

Result<std::filesystem::path> resolve_installer_path(const std::filesystem::path& installers_dir,
                                                     std::string_view path) {
  // The system cuts a path at its first NUL: refuse it rather than open the
  // shorter path the page never named.
  if (path.find('\0') != std::string_view::npos) {
    return fail(
        AppError::user("installer_path_not_allowed", "只能打开本应用下载到安装目录的安装包。"));
  }
  // Both sides are resolved before they are compared; otherwise a link or ".." in either could
  // give a wrong answer about containment.
  const std::filesystem::path dir = CXA_TRY(system::resolve_existing(installers_dir));
  std::filesystem::path file = CXA_TRY(system::resolve_existing(std::filesystem::path(path)));
  std::error_code error;
  if (!system::lies_within(dir, file) || !std::filesystem::is_regular_file(file, error)) {
    return fail(
        AppError::user("installer_path_not_allowed", "只能打开本应用下载到安装目录的安装包。"));
  }
  const std::string extension = installer_extension(file);
  if (!is_allowed_installer_type(extension)) {
    return fail(
        AppError::user("installer_type_not_allowed", "这个文件类型不是允许的安装包。", extension));
  }
  return file;
}

}  // namespace cxa::install
