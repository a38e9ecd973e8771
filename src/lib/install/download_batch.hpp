#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "install/catalogue.hpp"
#include "install/progress.hpp"
#include "install/session_state.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// Where a batch takes its catalogue from: install_packages in the program.
using CatalogueSource = std::function<Result<std::vector<InstallPackage>>(const Settings&)>;

// One download batch: refuses an empty list and a second batch while one
// runs, names and starts the batch log, marks the session running, downloads
// every requested id in order, stores and answers the batch result. A
// cancel (cancel_download) ends the package in flight as
// `download_cancelled` and leaves the rest not started, each a failed result
// saying so.
Task<Result<DownloadBatchResult>> run_download_batch(const Context& ctx, SessionStore& session,
                                                     std::vector<std::string> package_ids,
                                                     CatalogueSource catalogue);

struct CancelDownloadResult {
  bool cancelled = false;  // a batch was running and has been told to stop

  bool operator==(const CancelDownloadResult&) const = default;
};

CXA_JSON_ANSWER_DECLARE(CancelDownloadResult);

// Ends the running batch at once (see run_download_batch); answers at once,
// without waiting for the batch to wind down. Nothing to do when no batch
// runs.
Result<CancelDownloadResult> cancel_download(SessionStore& session);

// The batch result for `results`: ok exactly when every package is ok.
DownloadBatchResult batch_result(std::vector<PackageDownloadResult> results,
                                 std::string downloads_dir, std::string log_path);

}  // namespace cxa::install
