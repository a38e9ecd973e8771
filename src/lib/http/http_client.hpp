#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.hpp"
#include "core/result.hpp"

namespace cxa::http {

// The two client profiles. Every network operation builds its own client
// (one libcurl easy handle) from one of them; nothing is shared.
//   api:      Settings::api_timeout total (12 s), at most 3 redirects, no User-Agent
//   download: 15 s connect, 1800 s total, at most 5 redirects, keep-alive
//             every 30 s, User-Agent "Brelk-Codex-Installer/0.1"
// Both: HTTPS only for the request and every redirect, the built-in Mozilla
// roots (plus Settings::extra_ca_file), proxy variables honoured.
enum class Profile { api, download };

struct Request {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, every redirect the client would follow is first passed to
  // this check (the URL rule, say); an error stops the transfer before the
  // next hop is requested and is returned as is.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::function<Result<void>(std::string_view url)> check_redirect = {};
  // When set, the request is a POST carrying this body (its Content-Type
  // goes in `headers`); otherwise it is a GET. A 301, 302 or 303 redirect
  // turns it into a GET, as browsers do; 307 and 308 repeat the POST.
  std::optional<std::string> post_body = std::nullopt;
};

struct ResponseHead {
  int status = 0;
  std::string final_url;  // after redirects
  std::optional<std::uint64_t> content_length;
};

struct Response {
  ResponseHead head;
  std::string body;
};

// GET with the whole body in memory. Any HTTP status is a response; bodies
// over `max_body` bytes fail with a Network error.
Result<Response> fetch(const Context& ctx, Profile profile, const Request& request,
                       std::size_t max_body = std::size_t{16} << 20);

// GET, streamed. `on_head` runs once, before any body byte is delivered;
// `on_chunk` runs for each piece of body data in order. An error from either
// aborts the transfer and is returned as is. Transport errors (connection,
// TLS, time-out, redirect limit, a body cut short) are Network errors. A body
// without length or chunks ends only with TLS's close_notify: a connection
// that merely drops is a body cut short. A time-out, a connection that
// cannot be made and a TLS failure carry their NetworkFault.
Result<ResponseHead> fetch_streaming(
    const Context& ctx, Profile profile, const Request& request,
    const std::function<Result<void>(const ResponseHead&)>& on_head,
    const std::function<Result<void>(std::string_view)>& on_chunk);

// What a body callback asks for next.
enum class Next { more, stop };

// As fetch_streaming, except that `on_chunk` may end the transfer early by
// answering Next::stop: the connection is dropped at once and the head is
// returned as for a complete body.
Result<ResponseHead> fetch_streaming_until(
    const Context& ctx, Profile profile, const Request& request,
    const std::function<Result<void>(const ResponseHead&)>& on_head,
    const std::function<Result<Next>(std::string_view)>& on_chunk);

// GET that returns once the head of the final response (after redirects)
// has arrived; the body is not read. Transport errors as for fetch_streaming.
Result<ResponseHead> fetch_head(const Context& ctx, Profile profile, const Request& request);

// A Network error for statuses 400 to 599, success otherwise.
Result<void> error_for_status(const ResponseHead& head);

// The standard reason phrase ("Not Found"); empty when the code has none.
std::string_view reason_phrase(int status);

// "404 Not Found" (or just "599" when the code has no standard phrase).
std::string status_with_reason(int status);

}  // namespace cxa::http
