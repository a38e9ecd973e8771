#include "install/progress.hpp"

namespace cxa::install {

void to_json(Json& out, const DownloadProgress& value) {
  out = Json::object();
  out["packageId"] = value.package_id;
  out["status"] = value.status;
  out["downloaded"] = value.downloaded;
  out["total"] = json_or_null(value.total);
  out["speedBytesPerSec"] = value.speed_bytes_per_sec;
  out["message"] = value.message;
  out["path"] = json_or_null(value.path);
  out["sha256"] = json_or_null(value.sha256);
  out["logPath"] = json_or_null(value.log_path);
}

void to_json(Json& out, const PackageDownloadResult& value) {
  out = Json::object();
  out["packageId"] = value.package_id;
  out["ok"] = value.ok;
  out["path"] = json_or_null(value.path);
  out["sha256"] = json_or_null(value.sha256);
  out["message"] = value.message;
  out["logPath"] = json_or_null(value.log_path);
}

void to_json(Json& out, const DownloadBatchResult& value) {
  out = Json::object();
  out["ok"] = value.ok;
  out["message"] = value.message;
  out["downloadsDir"] = value.downloads_dir;
  out["logPath"] = json_or_null(value.log_path);
  out["results"] = value.results;
}

}  // namespace cxa::install
