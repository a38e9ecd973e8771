/*
 * Guards the install session with one mutex and sends its progress records in the order they were
 * stored. update_and_broadcast queues a record under the lock, and the first caller to find no
 * sender active drains the queue for everyone. The mutex is not recursive, so a section must not
 * call back into the store.
 */
#include "install/session_state.hpp"

#include <utility>

#include "core/json_answer.hpp"

namespace cxa::install {

CXA_JSON_ANSWER(InstallSessionSnapshot, running, selected_ids, progress, result, log_path)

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

bool SessionStore::update_and_broadcast(
    const std::function<DownloadProgress(InstallSessionState&)>& section,
    const std::function<void(const DownloadProgress&)>& send) {
  bool sender = false;
  {
    const std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      unsent_.push_back(section(state_));
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    // exchange returns the old flag: false makes this caller the sender, true leaves the record to
    // the one already draining.
    sender = !std::exchange(sending_, true);
  }
  if (!sender) return true;
  for (;;) {
    DownloadProgress next;
    {
      const std::lock_guard lock(mutex_);
      // The empty check and the flag reset share one lock, so no record can be queued between them
      // and left without a sender.
      if (unsent_.empty()) {
        sending_ = false;
        return true;
      }
      next = std::move(unsent_.front());
      unsent_.pop_front();
    }
    try {
      send(next);
    } catch (...) {
      // The rest waits for the next caller, who becomes the sender.
      const std::lock_guard lock(mutex_);
      sending_ = false;
      throw;
    }
  }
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
