// The commands that read and open the install log and the install directory.

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "install/commands.hpp"
#include "install/workspace.hpp"
#include "platform/opener.hpp"

namespace cxa::install {
namespace {

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

Result<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(AppError::file_from_errno(errno, path.string()));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(AppError::file_from_errno(EIO, path.string()));
  // A line cut short by a full disk can end inside a character; such bytes
  // are shown as U+FFFD instead of failing the page's whole refresh.
  return to_display_text(bytes);
}

}  // namespace

CXA_JSON_ANSWER(InstallLogState, path, text, exists)

Result<InstallLogState> read_install_log(Context& /*ctx*/, SessionStore& session) {
  const auto path = install_session_log_path(session);
  if (!path) return InstallLogState{};
  InstallLogState state;
  if (names_regular_file(*path)) state.text = CXA_TRY(read_text(*path));
  state.exists = names_regular_file(*path);
  state.path = display_path(*path);
  return state;
}

Task<Result<void>> open_install_log(Context& ctx, SessionStore& session) {
  const auto path = install_session_log_path(session);
  if (!path) co_return fail(AppError::user("install_log_missing", "还没有安装日志。"));
  if (!names_regular_file(*path)) {
    co_return fail(
        AppError::user("install_log_missing", "还没有生成日志文件。", display_path(*path)));
  }
  co_return co_await platform::open_with_system(ctx.platform, path->string());
}

Task<Result<void>> open_install_dir(Context& ctx) {
  const InstallWorkspace workspace = CXA_CO_TRY(install_workspace(ctx));
  co_return co_await platform::open_with_system(ctx.platform, workspace.installers_dir.string());
}

}  // namespace cxa::install
