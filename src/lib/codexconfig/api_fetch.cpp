/*
 * Gathers an API reply in memory through two streaming callbacks that share status and body, then
 * sorts the outcome into a reply or an error.
 */
#include "codexconfig/api_fetch.hpp"

#include <optional>

namespace cxa::codexconfig {

Task<Result<ApiReply>> fetch_api(const Settings& settings, http::Request request) {
  std::optional<int> status;
  std::string body;
  const auto on_head = [&](const http::ResponseHead& head) -> Result<void> {
    status = head.status;
    if (head.status < 200 || head.status > 299) {
      // Stop here: the body of a failed reply is never read.
      return fail(AppError::network("reply not successful"));
    }
    return {};
  };
  const auto on_chunk = [&](std::string_view chunk) -> Task<Result<http::Next>> {
    // Tested before the append, so body never passes the limit; exactly kMaxApiBody bytes are
    // still accepted.
    if (body.size() + chunk.size() > kMaxApiBody) {
      co_return fail(
          AppError::network("response body larger than " + std::to_string(kMaxApiBody) + " bytes"));
    }
    body.append(chunk);
    co_return http::Next::more;
  };
  auto fetching =
      http::fetch_streaming(settings, http::Profile::api, std::move(request), on_head, on_chunk);
  auto head = co_await std::move(fetching);
  // Must precede the test of head: on_head records the status before it refuses, so a 404 comes
  // back as a reply with an empty body, while an oversized 200 body falls through to the error.
  if (status && (*status < 200 || *status > 299)) {
    co_return ApiReply{.status = *status, .body = {}};
  }
  if (!head) co_return fail(std::move(head).error());
  co_return ApiReply{.status = head->status, .body = std::move(body)};
}

std::string status_text(int status) {
  const std::string_view phrase = http::reason_phrase(status);
  return std::to_string(status) + " " +
         (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

}  // namespace cxa::codexconfig
