#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "http/stop_signal.hpp"
#include "install/catalogue.hpp"
#include "install/progress.hpp"
#include "install/session_state.hpp"
#include "install/workspace.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// What every package of one batch shares.
struct BatchFiles {
  InstallWorkspace workspace;
  std::filesystem::path log_path;
  // Cancels the batch: the download in flight ends at once, its partial
  // file removed, with the reason given to the stop.
  std::shared_ptr<http::StopSignal> stop;
  // Where the progress records are kept for a reloaded page.
  SessionStore* session = nullptr;
};

// The error a package ends with when its batch is cancelled.
AppError download_cancelled();

// The checks after the last body byte: a body must not be empty and must be
// as long as announced (when announced). `name` is the package's display name.
Result<void> check_received_size(std::uint64_t received, std::optional<std::uint64_t> announced,
                                 std::string_view name);

// Downloads the catalogue row whose id is `requested_id` into the installers
// directory: "<fileName>.download" first, checked (not empty, the announced
// size, the digest), then moved onto "<fileName>". Every step goes to the
// batch log and the progress event. Never fails: a failure is a result with
// ok false, an "error" record and a log line. A transfer that stalls ends
// as `download_stalled`; a disk that fills up leaves no partial file.
Task<PackageDownloadResult> download_package(const Context& ctx, const BatchFiles& batch,
                                             const std::vector<InstallPackage>& catalogue,
                                             std::string requested_id);

}  // namespace cxa::install
