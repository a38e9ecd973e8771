/*
 * Deletes or replaces a login item file, with an already absent file counting as success on
 * deletion.
 */
#include "platform/launch_env_fs.hpp"

#include <system_error>

#include "core/display_text.hpp"
#include "system/atomic_file.hpp"
#include "system/file_io.hpp"

namespace cxa::platform {

Result<void> remove_login_item(const std::filesystem::path& file) {
  if (!system::metadata_readable(file)) return {};
  std::error_code error;
  // remove returns false for a missing file without setting the error, so a file that vanishes
  // after the check above is still a success.
  if (!std::filesystem::remove(file, error) && error) {
    return fail(AppError::file(error, display_path(file)));
  }
  return {};
}

Result<void> write_login_item(const std::filesystem::path& file, std::string_view text) {
  CXA_TRY(system::make_directories(file.parent_path()));
  return system::atomic_write(file, text);
}

}  // namespace cxa::platform
