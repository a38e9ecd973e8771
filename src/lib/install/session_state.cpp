#include "install/session_state.hpp"

namespace cxa::install {

void to_json(Json& out, const InstallSessionSnapshot& value) {
  out = Json::object();
  out["running"] = value.running;
  out["selectedIds"] = value.selected_ids;
  out["progress"] = value.progress;
  out["result"] = value.result ? Json(*value.result) : Json(nullptr);
  out["logPath"] = json_or_null(value.log_path);
}

bool SessionStore::with_lock(const std::function<void(InstallSessionState&)>& section) {
  const std::lock_guard lock(mutex_);
  if (poisoned_) return false;
  try {
    section(state_);
  } catch (...) {
    poisoned_ = true;
    throw;
  }
  return true;
}

void SessionStore::poison() {
  const std::lock_guard lock(mutex_);
  poisoned_ = true;
}

bool SessionStore::poisoned() const {
  const std::lock_guard lock(mutex_);
  return poisoned_;
}

std::optional<std::filesystem::path> install_session_log_path(SessionStore& session) {
  std::optional<std::filesystem::path> path;
  session.with_lock([&](InstallSessionState& state) { path = state.log_path; });
  return path;
}

}  // namespace cxa::install
