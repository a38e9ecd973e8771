/*
 * Builds the progress records for each step of a package and delivers them to listeners. The
 * builder functions fill a plain record through one shared helper; emit_download_progress then
 * stores it in the session and emits it as an event. With a usable session, storing comes first
 * and the store decides when the record is sent; otherwise the record is emitted directly.
 */
#include "install/progress_events.hpp"

#include "core/display_text.hpp"
#include "install/session_state.hpp"

namespace cxa::install {

void emit_download_progress(const Context& ctx, SessionStore* session, DownloadProgress record) {
  // Drops a path set by the caller, so the record carries the session's log path or none.
  record.log_path.reset();
  const auto send = [&ctx](const DownloadProgress& stored) {
    try {
      ctx.emit(kDownloadProgressEvent, Json(stored));
    } catch (...) {
      // A listener that fails never fails the download; the record is kept
      // in the session, where a reloaded page finds it.
      return;
    }
  };
  // False covers both a null session and a poisoned one; in either case the section has not run
  // and `record` is unchanged.
  const bool available =
      session != nullptr && session->update_and_broadcast(
                                [&](InstallSessionState& state) {
                                  if (state.log_path)
                                    record.log_path = display_path(*state.log_path);
                                  // The log path is filled in before this copy is made, so the
                                  // stored and the broadcast record are equal.
                                  state.progress.insert_or_assign(record.package_id, record);
                                  return record;
                                },
                                send);
  if (!available) send(record);
}

namespace {

// Leaves the counters at 0 and the optional members empty; each caller sets just what its step
// knows.
DownloadProgress record(std::string package_id, DownloadStatus status, std::string message) {
  DownloadProgress progress;
  progress.package_id = std::move(package_id);
  progress.status = status;
  progress.message = std::move(message);
  return progress;
}

}  // namespace

DownloadProgress starting_record(std::string package_id) {
  return record(std::move(package_id), DownloadStatus::starting, "正在连接下载源。");
}

DownloadProgress downloading_record(std::string package_id, std::uint64_t downloaded,
                                    std::optional<std::uint64_t> total, std::uint64_t speed) {
  DownloadProgress progress =
      record(std::move(package_id), DownloadStatus::downloading, "正在下载。");
  progress.downloaded = downloaded;
  progress.total = total;
  progress.speed_bytes_per_sec = speed;
  return progress;
}

DownloadProgress complete_record(std::string package_id, std::uint64_t size, std::uint64_t speed,
                                 std::string path, std::string sha256) {
  DownloadProgress progress = record(std::move(package_id), DownloadStatus::complete, "下载完成。");
  // Both counters take the final size, so the record reads as full even if no total was announced
  // earlier.
  progress.downloaded = size;
  progress.total = size;
  progress.speed_bytes_per_sec = speed;
  progress.path = std::move(path);
  progress.sha256 = std::move(sha256);
  return progress;
}

DownloadProgress error_record(std::string package_id) {
  return record(std::move(package_id), DownloadStatus::error, "下载失败，详情已写入日志。");
}

DownloadProgress installing_record(std::string package_id, std::string path, std::string message) {
  DownloadProgress progress =
      record(std::move(package_id), DownloadStatus::installing, std::move(message));
  // Steps, not bytes: 3 of 4 shows as 75 percent, and installed_record completes it with 4 of 4.
  progress.downloaded = 3;
  progress.total = 4;
  progress.path = std::move(path);
  return progress;
}

DownloadProgress installed_record(std::string package_id, std::string path) {
  DownloadProgress progress =
      record(std::move(package_id), DownloadStatus::installed, "已检测到安装完成，安装包已清理。");
  progress.downloaded = 4;
  progress.total = 4;
  progress.path = std::move(path);
  return progress;
}

}  // namespace cxa::install
