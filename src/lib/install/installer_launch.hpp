#pragma once

#include <string_view>

#include "core/async.hpp"
#include "core/result.hpp"
#include "install/download_batch.hpp"
#include "install/installer_watch.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// Checks that `path` is an installer inside the installers directory and that
// `package_id` is a catalogue row, sends "installing", hands the file to the
// system opener and starts its completion watch on the calling coroutine's
// loop. Does not wait for the installation.
Task<Result<void>> launch_installer(const Context& ctx, SessionStore& session,
                                    std::string_view package_id, std::string_view path,
                                    CatalogueSource catalogue, WatchConfig watch = {});

}  // namespace cxa::install
