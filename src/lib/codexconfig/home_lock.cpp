/*
 * Takes the cross-process lock of the Codex home and hands its ownership to the caller.
 */
#include "codexconfig/home_lock.hpp"

#include "system/file_io.hpp"

namespace cxa::codexconfig {

Result<system::FileLock> lock_codex_home(const CodexPaths& paths, std::chrono::milliseconds wait) {
  // The lock file lives in this directory, so the directory has to exist first.
  CXA_TRY(system::make_directories(paths.codex_dir));
  std::optional<system::FileLock> lock =
      CXA_TRY(system::lock_file(paths.codex_dir / kHomeLockFile, wait));
  if (!lock) {
    return fail(AppError::user("state_locked",
                               "另一个助手窗口或进程正在修改 Codex 配置，请等它完成后再试。"));
  }
  return std::move(*lock);
}

}  // namespace cxa::codexconfig
