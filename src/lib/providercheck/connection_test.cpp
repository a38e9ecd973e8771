/*
 * Sends one streaming request to a provider line and turns how it went into a
 * ConnectionTestResult. test_connection checks the URL, finds the route and starts the transfer;
 * the head callback records the status, and the chunk callback uses it to send bytes either to the
 * error body or to the stream watch. Afterwards the transfer error, the status and the watch are
 * folded into one ProbeOutcome, from which diagnose takes the verdict. The callbacks write to
 * locals of the coroutine, so the transfer has to end before those go out of scope.
 */
#include "providercheck/connection_test.hpp"

#include <chrono>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/line_route.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "core/json_answer.hpp"
#include "http/http_client.hpp"
#include "http/line_proxy.hpp"
#include "providercheck/responses_stream.hpp"
#include "url/url_policy.hpp"

namespace cxa::providercheck {
namespace {

// Error replies are read up to here; their start is all a diagnosis needs.
constexpr std::size_t kMaxErrorBody = std::size_t{64} * 1024;

// Cuts toward zero: 1.9 ms counts as 1.
std::int64_t milliseconds_between(std::chrono::steady_clock::time_point from,
                                  std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A 3xx head is no success either: its body would go to error_body and no progress event is sent.
bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

CXA_JSON_ANSWER(ConnectionProgress, stage)
CXA_JSON_ANSWER(ConnectionTestResult, ok, provider, model, base_url, status, first_event_ms,
                total_ms, diagnosis, detail, route)

std::string responses_url(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  // A base ending in "/v1//" gives "/v1/responses".
  return std::string(base_url) + "/responses";
}

std::string probe_body(std::string_view model, const std::optional<std::string>& effort) {
  Json body = Json::object();
  body["model"] = model;
  body["instructions"] = "You are checking that this connection works. Answer briefly.";
  // Json::array keeps the input a list even though it holds a single message.
  body["input"] = Json::array(
      {{{"type", "message"},
        {"role", "user"},
        {"content",
         Json::array({{{"type", "input_text"}, {"text", "Reply with one word: ok"}}})}}});
  body["tools"] = Json::array({{{"type", "function"},
                                {"name", "report_status"},
                                {"description", "Reports a one-word status."},
                                {"strict", false},
                                {"parameters",
                                 {{"type", "object"},
                                  {"properties", {{"status", {{"type", "string"}}}}},
                                  {"required", Json::array({"status"})},
                                  {"additionalProperties", false}}}}});
  body["tool_choice"] = "auto";
  body["parallel_tool_calls"] = false;
  // With no effort configured the key is absent, not null.
  if (effort) body["reasoning"] = {{"effort", *effort}};
  body["store"] = false;
  // The chunk callback feeds a watch that looks for stream events, so the reply has to come as a
  // stream.
  body["stream"] = true;
  body["include"] = Json::array({"reasoning.encrypted_content"});
  return body.dump();
}

// Goes by the exact provider id, so a line under another id gets the general advice whatever its
// base URL points to.
ProbeLine probe_line(const ActiveProvider& provider) {
  if (provider.id == codexconfig::kDeepSeekId) return ProbeLine::deepseek;
  if (provider.id == codexconfig::kNewApiId) return ProbeLine::relay;
  return ProbeLine::other;
}

Task<Result<ConnectionTestResult>> test_connection(const Context& ctx, ActiveProvider provider) {
  const std::string url = responses_url(provider.base_url);
  // Checked on the full request URL, and before the request that carries the credential is built.
  if (auto allowed = ensure_allowed_url(ctx.settings, url); !allowed) {
    co_return fail(std::move(allowed).error());
  }
  auto paths = codexconfig::CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  // The lambda borrows paths and url; awaiting it here keeps both alive while the pool runs it.
  const codexconfig::LineRoute route =
      co_await on_pool(ctx.pool, [&] { return codexconfig::line_route(*paths, url); });
  const http::Request request{
      .url = url,
      .headers = {{"Authorization", "Bearer " + provider.credential},
                  {"Content-Type", "application/json"},
                  {"Accept", "text/event-stream"}},
      .check_redirect = url_rule_for_redirects(ctx.settings),
      .post_body = probe_body(provider.model, provider.reasoning_effort),
      .total_timeout = ctx.settings.live_test_total,
      .idle_timeout = ctx.settings.live_test_idle,
      .proxy = route.proxy.choice(),
  };

  ProbeOutcome outcome{.line = probe_line(provider)};
  ResponsesStreamWatch stream;
  std::string error_body;
  std::optional<std::int64_t> first_text_ms;
  const auto started = ctx.clock.steady_now();
  // Starts at the request time, so a success head with no byte after it is measured from there
  // when the transfer times out.
  auto last_byte = started;
  const auto on_head = [&](const http::ResponseHead& head) -> Result<void> {
    // on_chunk reads this status without testing that it is set, so the head must be handled
    // before the first chunk.
    outcome.status = head.status;
    if (is_success(head.status))
      ctx.emit(kConnectionProgressEvent, Json(ConnectionProgress{.stage = "connected"}));
    return {};
  };
  const auto on_chunk = [&](std::string_view chunk) -> Task<Result<http::Next>> {
    if (!is_success(*outcome.status)) {
      // Keeps error_body within the cap, so the subtraction cannot wrap: with 65,000 bytes held, a
      // 1,000-byte chunk adds 536, the size reaches 65,536 and the transfer is stopped.
      error_body.append(chunk.substr(0, kMaxErrorBody - error_body.size()));
      co_return error_body.size() < kMaxErrorBody ? http::Next::more : http::Next::stop;
    }
    // Moves on bytes of a successful reply, whether or not they hold text; the timeout branch
    // below compares it with the idle limit.
    last_byte = ctx.clock.steady_now();
    const http::Next next = stream.feed(chunk);
    if (stream.text_seen() && !first_text_ms) {
      first_text_ms = milliseconds_between(started, ctx.clock.steady_now());
    }
    co_return next;
  };
  auto fetching =
      http::fetch_streaming(ctx.settings, http::Profile::api, request, on_head, on_chunk);
  const auto finished = co_await std::move(fetching);
  const std::int64_t total_ms = milliseconds_between(started, ctx.clock.steady_now());

  std::optional<std::string> detail;
  if (!finished) {
    const AppError& error = finished.error();
    // Tested before is_user, so that a proxy fault that is also a user error is not taken for a
    // refused redirect.
    if (http::is_proxy_fault(error)) {
      const UiError ui = error.to_ui();
      outcome.proxy_fault = Diagnosis{ui.code, ui.message};
      if (ui.detail) detail = short_redacted(*ui.detail, provider.credential);
    } else if (error.is_user()) {
      // Only the URL rule stops a transfer with a user error: a redirect
      // that led off the allowed hosts.
      outcome.redirect_refused = true;
      detail = error.to_ui().detail;
    } else if (outcome.status && is_success(*outcome.status) &&
               error.network_fault() == NetworkFault::timed_out) {
      // The service answered and then gave up or went on thinking: which
      // limit ended the test tells the two apart.
      // Whichever limit libcurl hit, a byte within the idle limit means the
      // stream was still flowing.
      const bool flowing = ctx.clock.steady_now() - last_byte < ctx.settings.live_test_idle;
      // With an idle limit of 30 s, a test that ends 2 s after the last byte is still working if
      // events were seen. Ending 31 s after it, or having received bytes but no event, counts as
      // stalled.
      outcome.still_working = flowing && stream.saw_events();
      outcome.stalled = !outcome.still_working;
    } else if (!outcome.status || is_success(*outcome.status)) {
      // An error reply whose body then failed is still that reply.
      outcome.transport = error.network_fault().value_or(NetworkFault::other);
      detail = short_redacted(error.display_text(), provider.credential);
    }
  }
  const std::optional<std::string>& stream_failure = stream.failure();
  // Picks the words to diagnose: the body of an error status first, then a failure told inside the
  // stream, then the start of a successful reply that held neither events nor text. The last lets
  // a web page sent with status 200 be recognised.
  if (outcome.status && !is_success(*outcome.status)) {
    outcome.error_body = error_body;
  } else if (stream_failure) {
    outcome.error_body = *stream_failure;
  } else if (!stream.saw_events() && !stream.text_seen()) {
    outcome.error_body = stream.body_start();
  }
  outcome.text_seen = stream.text_seen();
  outcome.stream_failed = stream.failed_event();
  // The outcomes excluded here have set their own detail or need none. What remains is a refusal
  // or a stream that ended without text, explained by the server's words or, when there are none,
  // by the incomplete reason.
  if (!outcome.transport && !outcome.redirect_refused && !outcome.proxy_fault &&
      !outcome.text_seen && !outcome.stalled && !outcome.still_working) {
    detail = outcome.error_body.empty() ? stream.incomplete_reason()
                                        : server_detail(outcome.error_body, provider.credential);
  }
  std::optional<Diagnosis> diagnosis = diagnose(outcome);
  const bool ok = !diagnosis || counts_as_working(*diagnosis);
  // Text may have arrived before the transfer broke off; the line then counts as working, and the
  // detail of that late error would contradict it.
  if (ok) detail.reset();
  co_return ConnectionTestResult{
      .ok = ok,
      .provider = provider.id,
      .model = provider.model,
      .base_url = provider.base_url,
      .status = outcome.status,
      .first_event_ms = first_text_ms,
      .total_ms = total_ms,
      .diagnosis = std::move(diagnosis),
      .detail = std::move(detail),
      .route = route.text,
  };
}

}  // namespace cxa::providercheck
