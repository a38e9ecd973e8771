/*
 * Ties the status values to their JSON strings and lists the members that make up each record's
 * JSON form. A member added to or renamed in one of these structs has to be changed in its list
 * here too.
 */
#include "install/progress.hpp"

#include "core/json_answer.hpp"

namespace cxa::install {

CXA_JSON_ENUM(DownloadStatus, {DownloadStatus::starting, "starting"},
              {DownloadStatus::downloading, "downloading"}, {DownloadStatus::complete, "complete"},
              {DownloadStatus::error, "error"}, {DownloadStatus::installing, "installing"},
              {DownloadStatus::installed, "installed"})
CXA_JSON_ANSWER(DownloadProgress, package_id, status, downloaded, total, speed_bytes_per_sec,
                message, path, sha256, log_path)

CXA_JSON_ANSWER(PackageDownloadResult, package_id, ok, path, sha256, message, log_path)

CXA_JSON_ANSWER(DownloadBatchResult, ok, message, downloads_dir, log_path, results)

}  // namespace cxa::install
