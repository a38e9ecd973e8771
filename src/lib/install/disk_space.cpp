/*
 * Turns a full-disk write error into an answer the user can act on, with the partial file removed
 * and the space needed in megabytes.
 */
#include "install/disk_space.hpp"

#include <cerrno>
#include <system_error>
#include <variant>

namespace cxa::install {

bool is_out_of_space(const AppError& error) {
  const auto* file = std::get_if<AppError::File>(&error.kind());
  if (file == nullptr) return false;
  const std::error_code& code = file->code;
  // The two error numbers are compared only in these categories; another category may use the same
  // number for something else.
  if (code.category() != std::generic_category() && code.category() != std::system_category()) {
    return false;
  }
  return code.value() == ENOSPC || code.value() == EDQUOT;
}

std::string megabytes_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
  // Counting the remainder separately cannot overflow, as adding before the division could:
  // 3145729 bytes give 3 + 1 = 4, and 0 bytes give 0, raised to 1 below.
  const std::uint64_t whole = (bytes / kMebibyte) + (bytes % kMebibyte != 0 ? 1 : 0);
  return std::to_string(whole == 0 ? 1 : whole) + " MB";
}

AppError settle_write_failure(AppError error, const std::filesystem::path& partial,
                              std::optional<std::uint64_t> announced, std::uint64_t received) {
  if (!is_out_of_space(error)) return error;
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  // std::get cannot throw here, since is_out_of_space found a File error above.
  const std::string system_text = std::get<AppError::File>(error.kind()).code.message();
  const std::string needed =
      announced ? "需要约 " + megabytes_text(*announced) : "至少需要约 " + megabytes_text(received);
  return AppError::user(
      "disk_full",
      "磁盘空间不足：" + needed + " 可用空间，未完成的下载文件已删除（" + system_text + "）。",
      error.display_text());
}

}  // namespace cxa::install
