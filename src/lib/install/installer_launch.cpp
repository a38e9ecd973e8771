/*
 * Opens a downloaded installer and starts watching for its installation. The path and the package
 * id are both checked before anything is logged, reported or opened, and a failure at either ends
 * the launch. The completion watch starts last, once the system opener has succeeded.
 */
#include "install/installer_launch.hpp"

#include <algorithm>

#include "core/display_text.hpp"
#include "install/install_log.hpp"
#include "install/installer_path.hpp"
#include "install/progress_events.hpp"
#include "install/session_state.hpp"
#include "install/workspace.hpp"
#include "platform/opener.hpp"

namespace cxa::install {

Task<Result<void>> launch_installer(const Context& ctx, SessionStore& session,
                                    std::string_view package_id, std::string_view path,
                                    CatalogueSource catalogue, WatchConfig watch) {
  const InstallWorkspace workspace = CXA_CO_TRY(install_workspace(ctx));
  const std::filesystem::path installer =
      CXA_CO_TRY(resolve_installer_path(workspace.installers_dir, path));

  // Held in the coroutine frame, because row points into this vector and is still used after the
  // opener has been awaited.
  const std::vector<InstallPackage> rows = CXA_CO_TRY(catalogue(ctx.settings));
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const InstallPackage& r) { return r.id == package_id; });
  if (row == rows.end()) {
    co_return fail(
        AppError::user("package_not_found", "安装包不在当前系统可选范围内。", package_id));
  }

  if (auto log_path = install_session_log_path(session)) {
    append_log_line(*log_path, "打开安装包：" + row->id + " -> " + display_path(installer),
                    ctx.clock.now());
  }
  emit_download_progress(
      ctx, &session,
      installing_record(row->id, display_path(installer), "已打开安装包，正在等待系统安装完成。"));
  auto opened = co_await platform::open_with_system(ctx.platform, installer.string());
  CXA_CO_TRY(std::move(opened));
  // An opener failure has already returned above, so no watch polls for an installer that was not
  // opened. The watch keeps its own copy of the row.
  start_completion_watch(co_await asio::this_coro::executor, ctx, &session, *row, installer,
                         std::move(watch));
  co_return Result<void>{};
}

}  // namespace cxa::install
