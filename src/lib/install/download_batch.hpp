#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "install/catalogue.hpp"
#include "install/progress.hpp"

namespace cxa::install {

// Where a batch takes its catalogue from: install_packages in the program.
using CatalogueSource = std::function<Result<std::vector<InstallPackage>>(const Context&)>;

// One download batch: refuses an empty list and a second batch while one
// runs, names and starts the batch log, marks the session running, downloads
// every requested id in order, stores and answers the batch result.
Task<Result<DownloadBatchResult>> run_download_batch(const Context& ctx,
                                                     std::vector<std::string> package_ids,
                                                     CatalogueSource catalogue);

// The batch result for `results`: ok exactly when every package is ok.
DownloadBatchResult batch_result(std::vector<PackageDownloadResult> results,
                                 std::string downloads_dir, std::string log_path);

}  // namespace cxa::install
