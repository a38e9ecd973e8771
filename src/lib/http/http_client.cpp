#include "http/http_client.hpp"

#include <asio/this_coro.hpp>

#include "http/curl_easy.hpp"
#include "http/curl_multi.hpp"
#include "http/root_store.hpp"
#include "http/transfer.hpp"

namespace cxa::http {
namespace {

// What a finished transfer comes to, checked in this order: a callback's
// error, a stop after the head or by the body's reader, libcurl's error, a
// body whose end is not proven, and then the head.
Result<ResponseHead> outcome(CURL* easy, Transfer& transfer, const Request& request,
                             const char* error_buffer, const HeadCheck& on_head) {
  // An error from a callback is the caller's own and goes back unchanged.
  if (std::optional<AppError>& error = transfer.callback_error(); error) {
    return fail(std::move(*error));
  }
  // Stopping after the head always follows a head that was seen.
  const std::optional<ResponseHead>& seen = transfer.head();
  if ((transfer.stopped_after_head() || transfer.stopped_by_reader()) && seen) return *seen;
  if (transfer.code() != CURLE_OK) {
    long connect_status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_status) != CURLE_OK) {
      connect_status = 0;
    }
    return fail(
        transport_error(request, transfer.code(), error_buffer, seen.has_value(), connect_status));
  }
  if (transfer.body_end_unproven()) {
    return fail(AppError::network(error_prefix(request) +
                                  "the connection ended without TLS close_notify before a "
                                  "body without length was known to be complete"));
  }
  if (seen) return *seen;

  // Complete, yet no end of head was seen on its own line: report what
  // libcurl knows, after the callbacks' view of it.
  ResponseHead head = transfer.current_head();
  if (on_head) CXA_TRY(on_head(head));
  return head;
}

// Hands the body to `on_chunk` piece by piece until the transfer ends, the
// reader stops, or it fails (its error then goes in `failed`).
Task<void> read_body(Transfer& transfer, const ChunkSink& on_chunk,
                     std::optional<AppError>& failed) {
  std::string chunk;
  while (true) {
    if (transfer.halt_reason()) co_return;
    if (transfer.has_body()) {
      // Taken before the reader runs, so the transfer refills the buffer
      // meanwhile.
      transfer.take_body(chunk);
      if (!on_chunk) continue;
      Result<Next> next = co_await on_chunk(chunk);
      if (next && *next == Next::more) continue;
      if (next) {
        transfer.stop_by_reader();
      } else {
        failed = std::move(next).error();
        transfer.stop();
      }
      co_return;
    }
    if (transfer.ended()) co_return;
    co_await transfer.wait();
  }
}

// Owns its arguments: the handle points into `request` until it is done.
Task<Result<ResponseHead>> perform(const Settings& settings, Profile profile, Request request,
                                   HeadCheck on_head, ChunkSink on_chunk, bool stop_after_head) {
  // Not const: curl_blob takes a mutable pointer (CURL_BLOB_COPY only reads it).
  Result<std::string> roots = trusted_roots_pem(settings);
  if (!roots) co_return fail(std::move(roots).error());
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  CurlMulti& multi = CurlMulti::of(executor);
  const EasyPtr easy(curl_easy_init());
  if (!easy) co_return fail(out_of_memory(request));
  Result<SlistPtr> headers = header_list(request);
  if (!headers) co_return fail(std::move(headers).error());

  // The handle points at these until it is done with the transfer; the
  // transfer leaves the multi handle (if still in it) before they go.
  curl_blob roots_blob{roots->data(), roots->size(), CURL_BLOB_COPY};
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::optional<std::chrono::milliseconds> stall_limit =
      profile == Profile::download ? std::optional(settings.download_stall) : std::nullopt;
  Transfer transfer(executor, easy.get(), request, on_head, stop_after_head, stall_limit);
  const HandleData data{.roots = &roots_blob,
                        .headers = headers->get(),
                        .error_buffer = error_buffer,
                        .transfer = &transfer};
  if (const CURLcode status = configure(easy.get(), profile, settings, request, data);
      status != CURLE_OK) {
    co_return fail(AppError::network(
        error_prefix(request) + "cannot set up the HTTP client: " + curl_easy_strerror(status)));
  }
  if (!transfer.start(multi)) {
    co_return fail(AppError::network(error_prefix(request) + "the HTTP client is shutting down"));
  }

  std::optional<AppError> reader_error;
  co_await read_body(transfer, on_chunk, reader_error);
  // A halt (a stop, a stall) is why whatever else went wrong went wrong.
  if (const auto& halted = transfer.halt_reason()) co_return fail(*halted);
  if (reader_error) co_return fail(std::move(*reader_error));
  co_return outcome(easy.get(), transfer, request, error_buffer, on_head);
}

}  // namespace

Task<Result<ResponseHead>> fetch_streaming(const Settings& settings, Profile profile,
                                           Request request, HeadCheck on_head, ChunkSink on_chunk) {
  return perform(settings, profile, std::move(request), std::move(on_head), std::move(on_chunk),
                 false);
}

Task<Result<ResponseHead>> fetch_head(const Settings& settings, Profile profile, Request request) {
  return perform(settings, profile, std::move(request), {}, {}, true);
}

Task<Result<Response>> fetch(const Settings& settings, Profile profile, Request request,
                             std::size_t max_body) {
  const std::string too_large_text =
      error_prefix(request) + "response body exceeds " + std::to_string(max_body) + " bytes";
  const auto too_large = [&] { return AppError::network(too_large_text); };
  Response response;
  HeadCheck on_head = [&](const ResponseHead& head) -> Result<void> {
    if (head.content_length && *head.content_length > max_body) return fail(too_large());
    return {};
  };
  ChunkSink on_chunk = [&](std::string_view chunk) -> Task<Result<Next>> {
    if (chunk.size() > max_body - response.body.size()) co_return fail(too_large());
    response.body.append(chunk);
    co_return Next::more;
  };
  // Called in a statement of its own: see Task in core/async.hpp.
  auto performing = perform(settings, profile, std::move(request), std::move(on_head),
                            std::move(on_chunk), false);
  Result<ResponseHead> head = co_await std::move(performing);
  if (!head) co_return fail(std::move(head).error());
  response.head = std::move(*head);
  co_return response;
}

Result<void> error_for_status(const ResponseHead& head) {
  if (head.status < 400 || head.status > 599) return {};
  return fail(AppError::network("HTTP status " + status_with_reason(head.status) + " from " +
                                describe_url(head.final_url)));
}

}  // namespace cxa::http
