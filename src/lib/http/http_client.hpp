#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "http/proxy_env.hpp"

namespace cxa::http {

class StopSignal;

// The two client profiles. Every network operation builds its own client
// (one libcurl easy handle) from one of them, with connections of its own.
//   api:      Settings::api_timeout total (12 s), at most 3 redirects, no User-Agent
//   download: 15 s connect, 1800 s total, at most 5 redirects, keep-alive
//             every 30 s, User-Agent "Brelk-Codex-Installer/0.1"; a transfer
//             that receives no byte for Settings::download_stall (60 s) ends
//             as stalled (NetworkFault::stalled). Time the reader takes with
//             a full buffer is not the network's and does not count.
// Both: HTTPS only for the request and every redirect, the built-in Mozilla
// roots (plus Settings::extra_ca_file), proxy variables honoured (or the
// request's own proxy choice).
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
  // When set, a stop requested through it ends the transfer at once (or
  // before it starts) with the reason the stop was given.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::shared_ptr<StopSignal> stop = nullptr;
  // When set, replaces the profile's total time limit.
  std::optional<std::chrono::milliseconds> total_timeout = std::nullopt;
  // When set, the transfer ends as timed out once it has gone this long
  // (rounded up to whole seconds) without receiving a byte; libcurl's speed
  // check, so the count starts when its measured rate falls to zero.
  std::optional<std::chrono::milliseconds> idle_timeout = std::nullopt;
  // When set, the proxy for this request (an empty `proxy`: directly),
  // instead of the one this process's environment names. When that proxy
  // fails the request, the error is the proxy's own user error
  // (proxy_fault_error in line_proxy.hpp).
  std::optional<ProxyChoice> proxy = std::nullopt;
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

// What a body reader asks for next.
enum class Next { more, stop };

// Checks the head of the final response before any body byte is read; an
// error aborts the transfer and is returned as is.
using HeadCheck = std::function<Result<void>(const ResponseHead&)>;
// Takes one piece of the body (valid until its result is ready). While it
// runs, the transfer goes on into a bounded buffer and then waits for it.
using ChunkSink = std::function<Task<Result<Next>>(std::string_view)>;

// Every request runs on the event loop of the calling coroutine (libcurl's
// multi interface, see curl_multi.hpp); no thread waits for it.

// GET with the whole body in memory. Any HTTP status is a response; bodies
// over `max_body` bytes fail with a Network error.
Task<Result<Response>> fetch(const Settings& settings, Profile profile, Request request,
                             std::size_t max_body = std::size_t{16} << 20);

// GET, streamed. `on_head` runs once, before any body byte is delivered;
// `on_chunk` runs for each piece of body data in order, one at a time. An
// error from either aborts the transfer and is returned as is; Next::stop
// from `on_chunk` drops the connection at once and returns the head as for a
// complete body. Transport errors (connection, TLS, time-out, redirect
// limit, a body cut short) are Network errors. A body without length or
// chunks ends only with TLS's close_notify: a connection that merely drops
// is a body cut short. A time-out, a connection that cannot be made and a
// TLS failure carry their NetworkFault.
Task<Result<ResponseHead>> fetch_streaming(const Settings& settings, Profile profile,
                                           Request request, HeadCheck on_head, ChunkSink on_chunk);

// GET that returns once the head of the final response (after redirects)
// has arrived; the body is not read. Transport errors as for fetch_streaming.
Task<Result<ResponseHead>> fetch_head(const Settings& settings, Profile profile, Request request);

// A Network error for statuses 400 to 599, success otherwise.
Result<void> error_for_status(const ResponseHead& head);

// The standard reason phrase ("Not Found"); empty when the code has none.
std::string_view reason_phrase(int status);

// "404 Not Found" (or just "599" when the code has no standard phrase).
std::string status_with_reason(int status);

}  // namespace cxa::http
