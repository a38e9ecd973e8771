/*
 * Opens a URL with the system only after the check against the settings succeeds.
 */
#include "core/url_commands.hpp"

#include "core/url_policy.hpp"
#include "platform/opener.hpp"

namespace cxa {

Result<void> open_url(Context& ctx, std::string url) {
  CXA_TRY_VOID(ensure_allowed_url(ctx.settings, url));
  return platform::open_with_system(ctx.platform, url);
}

}  // namespace cxa
