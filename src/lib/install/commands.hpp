#pragma once

// Command entry points of this subsystem, bound to their JSON keys by the
// command table (app/command_table.cpp). Those that read or change the
// install session take its store, which the table binds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "install/catalogue.hpp"
#include "install/download_batch.hpp"
#include "install/progress.hpp"
#include "install/session_state.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// What read_install_log answers: the session's log path, the whole file as
// text, and whether the path names a regular file.
struct InstallLogState {
  std::optional<std::string> path;
  std::string text;
  bool exists = false;

  bool operator==(const InstallLogState&) const = default;
};

CXA_JSON_ANSWER_DECLARE(InstallLogState);

// The catalogue's rows, each as an InstallPackage answer, after Codex
// detection.
Task<Result<std::vector<InstallPackage>>> get_install_packages(Context& ctx);
Result<InstallSessionSnapshot> get_install_session(Context& ctx, SessionStore& session);
Task<Result<DownloadBatchResult>> download_install_packages(Context& ctx, SessionStore& session,
                                                            std::vector<std::string> package_ids);
// Ends the running batch at once: the package in flight fails as cancelled
// and keeps no partial file, the rest are not started. Answers whether a
// batch was running.
Result<CancelDownloadResult> cancel_install_download(Context& ctx, SessionStore& session);
Result<InstallLogState> read_install_log(Context& ctx, SessionStore& session);
Task<Result<void>> open_install_log(Context& ctx, SessionStore& session);
Task<Result<void>> open_install_dir(Context& ctx);
Task<Result<void>> open_installer(Context& ctx, SessionStore& session,
                                  const std::string& package_id, const std::string& path);

}  // namespace cxa::install
