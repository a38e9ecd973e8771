#pragma once

#include <string>

#include "core/async.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::app {

// Opens an allowed HTTPS address in the user's browser. The text goes to the
// system opener exactly as received; a refused URL starts no process.
Task<Result<void>> open_url(Context& ctx, const std::string& url);

}  // namespace cxa::app
