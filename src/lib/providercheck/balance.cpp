/*
 * Asks the active provider's service how much credit its key has left. balance_line first decides
 * whether the provider is one of the two known services, and read_balance builds the matching
 * address and finds the proxy route for it. ask_balance then sends the key and sorts refusals into
 * separate user errors. For the relay a second request, quota_unit, fetches the unit of the
 * amounts over the same proxy; its failure is noted in the unit and does not fail the balance. The
 * reply is finally interpreted elsewhere and stamped with provider, time and route.
 */
#include "providercheck/balance.hpp"

#include "codexconfig/api_fetch.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/line_route.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "core/json_parse.hpp"
#include "core/local_time.hpp"
#include "core/text.hpp"
#include "http/http_client.hpp"
#include "providercheck/diagnosis.hpp"
#include "url/url_policy.hpp"

namespace cxa::providercheck {
namespace {

constexpr std::size_t kMaxBalanceBody = std::size_t{1} << 20;

// Drops all trailing slashes of the base, so "host//" with "/user/balance" gives
// "host/user/balance"; path must bring its own leading slash.
std::string joined(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base).append(path);
}

// A refusal that gives the key's expiry as its reason (NewAPI: "该令牌已过期").
bool says_expired(std::string_view body) {
  // Lowering the case lets "Expired" match too; the Chinese word has no case and is looked for in
  // the body as received.
  const std::string lower = ascii_lower(body);
  return lower.find("expired") != std::string::npos || body.find("过期") != std::string_view::npos;
}

// GET `url` with the line's credential along the line's route; the reply's
// JSON, or the error that tells the user why there is none.
Task<Result<Json>> ask_balance(const Settings& settings, std::string url,
                               const ActiveProvider& provider, const http::LineProxy& proxy) {
  // Checked before the request is built, so the key is not sent to an address the settings
  // disallow; redirects get their own rule through check_redirect.
  if (auto allowed = ensure_allowed_url(settings, url); !allowed) {
    co_return fail(std::move(allowed).error());
  }
  const http::Request request{
      .url = url,
      .headers = {{"Authorization", "Bearer " + provider.credential},
                  {"Accept", "application/json"}},
      .check_redirect = url_rule_for_redirects(settings),
      .proxy = proxy.choice(),
  };
  auto fetching = http::fetch(settings, http::Profile::api, request, kMaxBalanceBody);
  Result<http::Response> fetched = co_await std::move(fetching);
  // A proxy that failed the request is the user's to fix: its own error.
  if (!fetched) co_return fail(std::move(fetched).error());
  const http::Response& response = *fetched;
  const int status = response.head.status;
  // Must come before the general 401/403 branch, which would otherwise report an expired key as
  // merely refused.
  if ((status == 401 || status == 403) && says_expired(response.body)) {
    co_return fail(AppError::user_maybe_detail(
        "balance_token_expired",
        "当前密钥已过期，无法查询余额，也无法再用于请求。请续期或换用新的密钥。",
        server_detail(response.body, provider.credential)));
  }
  if (status == 401 || status == 403) {
    co_return fail(AppError::user_maybe_detail(
        "balance_key_refused",
        "服务拒绝了当前密钥，无法查询余额。请检查密钥是否正确、是否已被删除。",
        server_detail(response.body, provider.credential)));
  }
  // Redirect statuses that reach this point count as failures too: 302 ends here, while 200 to 299
  // go on to the JSON parse.
  if (status < 200 || status > 299) {
    co_return fail(AppError::user_maybe_detail(
        "balance_unavailable", "余额接口返回 HTTP " + codexconfig::status_text(status) + "。",
        server_detail(response.body, provider.credential)));
  }
  auto json = parse_json(response.body);
  if (!json) co_return fail(AppError::json("balance reply is not JSON"));
  co_return std::move(json).value();
}

// The relay's quota unit from its public status (a fixed address of the
// product's own relay, as for get_newapi_status); a relay whose status
// cannot be read leaves the amounts as raw quota.
Task<QuotaUnit> quota_unit(const Settings& settings, const http::LineProxy& proxy) {
  // Sent without an Authorization header: the status is public, so the key stays out of this
  // request.
  const http::Request request{
      .url = settings.newapi_base_url + "/api/status", .headers = {}, .proxy = proxy.choice()};
  auto fetching = codexconfig::fetch_api(settings, request);
  const auto reply = co_await std::move(fetching);
  // Each early return hands this back with only status_problem filled in, so the caller gets a
  // unit rather than an error.
  QuotaUnit unreadable;
  if (!reply) {
    unreadable.status_problem = "无法连接";
    co_return unreadable;
  }
  if (!reply->success()) {
    unreadable.status_problem = "HTTP " + codexconfig::status_text(reply->status);
    co_return unreadable;
  }
  const auto status = parse_json(reply->body);
  if (!status) {
    unreadable.status_problem = "回答不是 JSON";
    co_return unreadable;
  }
  co_return quota_unit_from_status(*status);
}

}  // namespace

BalanceLine balance_line(const Settings& settings, const ActiveProvider& provider) {
  // Both id and origin must match, because the balance address is built from the settings and not
  // from base_url. A provider that keeps a known id but points to another host gets none, and its
  // key is not sent to the configured service.
  const std::string origin = url_origin(provider.base_url);
  if (provider.id == codexconfig::kDeepSeekId &&
      origin == url_origin(settings.deepseek_api_base_url)) {
    return BalanceLine::deepseek;
  }
  if (provider.id == codexconfig::kNewApiId && origin == url_origin(settings.newapi_base_url)) {
    return BalanceLine::newapi;
  }
  return BalanceLine::none;
}

Task<Result<BalanceResult>> read_balance(const Context& ctx, ActiveProvider provider) {
  // Taken before any request, so the reported time is when the query began, not when the reply
  // came.
  const std::string as_of = rfc3339_local(ctx.clock.now());
  const BalanceLine line = balance_line(ctx.settings, provider);
  if (line == BalanceLine::none) {
    co_return fail(
        AppError::user("balance_unsupported", "当前线路没有可查询的余额接口。", provider.id));
  }
  const std::string url = line == BalanceLine::deepseek
                              ? joined(ctx.settings.deepseek_api_base_url, "/user/balance")
                              : joined(ctx.settings.newapi_base_url, "/api/usage/token");
  auto paths = codexconfig::CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  // Capturing by reference works because the coroutine waits here, keeping paths and url alive
  // until the pool work is done.
  const codexconfig::LineRoute route =
      co_await on_pool(ctx.pool, [&] { return codexconfig::line_route(*paths, url); });
  auto asking = ask_balance(ctx.settings, url, provider, route.proxy);
  const Result<Json> reply = co_await std::move(asking);
  if (!reply) co_return fail(reply.error());
  Result<BalanceResult> result = BalanceResult{};
  if (line == BalanceLine::deepseek) {
    result = deepseek_balance(*reply);
  } else {
    // Asked only once the balance reply has arrived, so a refused key costs no second request.
    const QuotaUnit unit = co_await quota_unit(ctx.settings, route.proxy);
    result = newapi_balance(*reply, unit, provider.credential, ctx.clock.now());
  }
  // The fields below may be written only on a result that holds a value; an error is returned as
  // it is.
  if (!result) co_return result;
  result->provider = provider.id;
  result->as_of = as_of;
  result->route = route.text;
  co_return result;
}

}  // namespace cxa::providercheck
