#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "http/stop_signal.hpp"
#include "install/progress.hpp"

namespace cxa::install {

// What the current or last download batch is doing. One per process, in
// memory only, empty at every start.
struct InstallSessionState {
  bool running = false;
  std::vector<std::string> selected_ids;
  std::map<std::string, DownloadProgress> progress;
  std::optional<DownloadBatchResult> last_result;
  std::optional<std::filesystem::path> log_path;
  // The running batch's cancel; none between batches.
  std::shared_ptr<http::StopSignal> stop;
};

struct InstallSessionSnapshot {
  bool running = false;
  std::vector<std::string> selected_ids;
  std::vector<DownloadProgress> progress;
  std::optional<DownloadBatchResult> result;
  std::optional<std::string> log_path;
};

CXA_JSON_ANSWER_DECLARE(InstallSessionSnapshot);

// The session behind its one lock. A holder that fails part-way through an
// update (an exception escaping the section) leaves the lock poisoned: from
// then on every section is refused, as a poisoned mutex would be.
class SessionStore {
 public:
  // Runs `section` with the lock held; false when the state is poisoned.
  // Sections copy or update members only: never wait on I/O inside one.
  bool with_lock(const std::function<void(InstallSessionState&)>& section);

  // Runs `section` with the lock held, like with_lock, and broadcasts the
  // record it returns through `send` once the lock is released, so no
  // listener (a page, a pipe) ever runs under it. Records go out one at a
  // time in the order their sections ran: a caller that finds another one
  // sending queues its record for that sender, which empties the queue
  // before it returns. So the last record broadcast for a package is the one
  // the session holds. False, with nothing queued, when poisoned.
  bool update_and_broadcast(const std::function<DownloadProgress(InstallSessionState&)>& section,
                            const std::function<void(const DownloadProgress&)>& send);

  // Marks the state inconsistent, as a failed holder would.
  void poison();
  [[nodiscard]] bool poisoned() const;

 private:
  mutable std::mutex mutex_;
  InstallSessionState state_;
  bool poisoned_ = false;
  std::deque<DownloadProgress> unsent_;  // stored, waiting for the sender
  bool sending_ = false;                 // a caller is broadcasting unsent_
};

// The log file of the current or last batch; none before the first batch and
// when the state is poisoned, so callers simply skip their log line.
std::optional<std::filesystem::path> install_session_log_path(SessionStore& session);

}  // namespace cxa::install
