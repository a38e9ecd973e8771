#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "install/catalogue.hpp"
#include "install/progress.hpp"
#include "install/workspace.hpp"

namespace cxa::install {

// What every package of one batch shares.
struct BatchFiles {
  InstallWorkspace workspace;
  std::filesystem::path log_path;
};

// Downloads the catalogue row whose id is `requested_id` into the installers
// directory: "<fileName>.download" first, checked (not empty, the announced
// size, the digest), then moved onto "<fileName>". Every step goes to the
// batch log and the progress event. Never fails: a failure is a result with
// ok false, an "error" record and a log line.
PackageDownloadResult download_package(const Context& ctx, const BatchFiles& batch,
                                       const std::vector<InstallPackage>& catalogue,
                                       std::string_view requested_id);

}  // namespace cxa::install
