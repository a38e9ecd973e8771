#include "app/url_commands.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/opener.hpp"
#include "url/url_policy.hpp"

namespace cxa::app {

namespace {

// The opener parses the text again with its own (RFC 3986) rules. Text that a
// WHATWG parser silently repairs (backslashes, white space, control
// characters) can name a different host there than the one checked here, e.g.
// "https://api.deepseek.com\@evil.example/", so such text is refused.
bool reads_the_same_everywhere(std::string_view url) {
  return std::ranges::all_of(url, [](const char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && c != '\\';
  });
}

}  // namespace

Task<Result<void>> open_url(Context& ctx, const std::string& url) {
  CXA_CO_TRY(ensure_allowed_url(ctx.settings, url));
  if (!reads_the_same_everywhere(url)) {
    co_return fail(AppError::user("invalid_url", "服务地址格式不正确。",
                                  "backslash, white space or control character in the address"));
  }
  co_return co_await platform::open_with_system(ctx.platform, url);
}

}  // namespace cxa::app
