#include "platform/launch_env_fs.hpp"

#include <sys/stat.h>

#include <system_error>

#include "codexconfig/atomic_file.hpp"
#include "core/display_text.hpp"

namespace cxa::platform {

Result<void> remove_login_item(const std::filesystem::path& file) {
  struct stat metadata {};
  if (::stat(file.c_str(), &metadata) != 0) return {};
  std::error_code error;
  if (!std::filesystem::remove(file, error) && error) {
    return fail(AppError::file(error, display_path(file)));
  }
  return {};
}

Result<void> write_login_item(const std::filesystem::path& file, std::string_view text) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail(AppError::file(error, display_path(file.parent_path())));
  return codexconfig::atomic_write(file, text);
}

}  // namespace cxa::platform
