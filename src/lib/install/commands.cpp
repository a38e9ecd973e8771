/*
 * Connects the install commands to the code that does the work. Downloading and opening both pass
 * install_packages as the source of rows, so ids are looked up in the catalogue built without
 * Codex detection. The snapshot is copied under one session lock, so its fields belong to the same
 * moment.
 */
#include "install/commands.hpp"

#include "core/display_text.hpp"
#include "install/download_batch.hpp"
#include "install/installer_launch.hpp"
#include "install/session_state.hpp"

namespace cxa::install {
Task<Result<DownloadBatchResult>> download_install_packages(Context& ctx, SessionStore& session,
                                                            std::vector<std::string> package_ids) {
  auto batch = run_download_batch(ctx, session, std::move(package_ids), install_packages);
  co_return co_await std::move(batch);
}

Result<CancelDownloadResult> cancel_install_download(Context& /*ctx*/, SessionStore& session) {
  return cancel_download(session);
}

Task<Result<void>> open_installer(Context& ctx, SessionStore& session,
                                  const std::string& package_id, const std::string& path) {
  auto launching = launch_installer(ctx, session, package_id, path, install_packages);
  co_return co_await std::move(launching);
}

Result<InstallSessionSnapshot> get_install_session(Context& /*ctx*/, SessionStore& session) {
  InstallSessionSnapshot snapshot;
  const bool available = session.with_lock([&](InstallSessionState& state) {
    snapshot.running = state.running;
    snapshot.selected_ids = state.selected_ids;
    snapshot.progress.reserve(state.progress.size());
    // Only the records are copied; the ids that key them are left out, and the order is the
    // container's own.
    for (const auto& [id, record] : state.progress) snapshot.progress.push_back(record);
    snapshot.result = state.last_result;
    if (state.log_path) snapshot.log_path = display_path(*state.log_path);
  });
  // Without access to the state an error is answered, so that an unfilled snapshot cannot pass for
  // an idle session.
  if (!available) return fail(AppError::user("state_locked", "安装任务状态暂时不可用。"));
  return snapshot;
}

}  // namespace cxa::install
