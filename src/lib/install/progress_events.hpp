#pragma once

#include "install/progress.hpp"
#include "install/session_state.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// Records and announces one progress record: under the session lock the
// record takes the session's current log path and replaces the package's
// earlier record in the progress map; it is then broadcast as
// kDownloadProgressEvent with the lock released, in the order the records
// were stored (see SessionStore::update_and_broadcast). With the state
// poisoned, or without a session, the record is broadcast as given. Never
// fails.
void emit_download_progress(const Context& ctx, SessionStore* session, DownloadProgress record);

// The records both the download engine and the installer watch send.
DownloadProgress starting_record(std::string package_id);
DownloadProgress downloading_record(std::string package_id, std::uint64_t downloaded,
                                    std::optional<std::uint64_t> total, std::uint64_t speed);
DownloadProgress complete_record(std::string package_id, std::uint64_t size, std::uint64_t speed,
                                 std::string path, std::string sha256);
DownloadProgress error_record(std::string package_id);
DownloadProgress installing_record(std::string package_id, std::string path, std::string message);
DownloadProgress installed_record(std::string package_id, std::string path);

}  // namespace cxa::install
