#include "install/commands.hpp"

namespace cxa::install {
namespace {
AppError not_built() { return AppError::user("not_implemented", "功能尚未完成。"); }
}  // namespace

Result<Json> get_install_packages(Context& /*ctx*/) { return fail(not_built()); }
Result<Json> download_install_packages(Context& /*ctx*/, std::vector<std::string> /*package_ids*/) { return fail(not_built()); }
Result<Json> read_install_log(Context& /*ctx*/) { return fail(not_built()); }
Result<void> open_install_log(Context& /*ctx*/) { return fail(not_built()); }
Result<void> open_install_dir(Context& /*ctx*/) { return fail(not_built()); }
Result<void> open_installer(Context& /*ctx*/, std::string /*package_id*/, std::string /*path*/) { return fail(not_built()); }

}  // namespace cxa::install

#include "install/session_state.hpp"

namespace cxa::install {

Result<InstallSessionSnapshot> get_install_session(Context& ctx) {
  InstallSessionSnapshot snapshot;
  const bool available = ctx.session->with_lock([&](InstallSessionState& state) {
    snapshot.running = state.running;
    snapshot.selected_ids = state.selected_ids;
    snapshot.progress.reserve(state.progress.size());
    for (const auto& [id, record] : state.progress) snapshot.progress.push_back(record);
    snapshot.result = state.last_result;
    if (state.log_path) snapshot.log_path = state.log_path->string();
  });
  if (!available) return fail(AppError::user("state_locked", "安装任务状态暂时不可用。"));
  return snapshot;
}

}  // namespace cxa::install
