/*
 * Defines the data that describes a package download, from single progress records up to the
 * result of a whole batch. A DownloadProgress reports one moment of one package, a
 * PackageDownloadResult how that package ended, and a DownloadBatchResult gathers those results in
 * a vector. The three link to each other by package_id alone.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"

namespace cxa::install {

// A package's step in a run.
enum class DownloadStatus { starting, downloading, complete, error, installing, installed };

CXA_JSON_ENUM_DECLARE(DownloadStatus);

// One progress record: the payload of "install-download-progress" and the
// value type of the session's progress map.
struct DownloadProgress {
  std::string package_id;
  DownloadStatus status = DownloadStatus::starting;
  // Bytes while downloading, but steps while installing: installing_record sets 3 of 4 and
  // installed_record 4 of 4.
  std::uint64_t downloaded = 0;
  // None means the size is unknown, which differs from a total of 0.
  std::optional<std::uint64_t> total;
  std::uint64_t speed_bytes_per_sec = 0;
  std::string message;
  std::optional<std::string> path;
  std::optional<std::string> sha256;
  std::optional<std::string> log_path;

  bool operator==(const DownloadProgress&) const = default;
};

struct PackageDownloadResult {
  std::string package_id;
  bool ok = false;
  std::optional<std::string> path;
  std::optional<std::string> sha256;
  std::string message;
  std::optional<std::string> log_path;

  bool operator==(const PackageDownloadResult&) const = default;
};

struct DownloadBatchResult {
  bool ok = false;
  std::string message;
  std::string downloads_dir;
  std::optional<std::string> log_path;
  std::vector<PackageDownloadResult> results;

  bool operator==(const DownloadBatchResult&) const = default;
};

CXA_JSON_ANSWER_DECLARE(DownloadProgress);
CXA_JSON_ANSWER_DECLARE(PackageDownloadResult);
CXA_JSON_ANSWER_DECLARE(DownloadBatchResult);

inline constexpr const char* kDownloadProgressEvent = "install-download-progress";

}  // namespace cxa::install
