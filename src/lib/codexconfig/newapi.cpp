/*
 * Talks to the NewAPI relay and writes the Codex configuration for it. The two network commands
 * first find the route Codex itself would take, send the request through that proxy, and turn most
 * failures into an answer with a message instead of an error. The write and the preview share
 * newapi_target for their checks and plan_newapi_config for the content, so a preview is built the
 * same way as the write. Only the write goes on to commit the plan, through guarded_config_write.
 */
#include "codexconfig/newapi.hpp"

#include "codexconfig/api_fetch.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/config_facts.hpp"
#include "codexconfig/config_preview.hpp"
#include "codexconfig/guarded_write.hpp"
#include "codexconfig/line_route.hpp"
#include "codexconfig/model_catalogue.hpp"
#include "codexconfig/provider_config.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/secret.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/local_time.hpp"
#include "core/redact.hpp"
#include "core/text.hpp"
#include "system/file_io.hpp"
#include "url/url_policy.hpp"

namespace cxa::codexconfig {
namespace {

// The route to the relay, as Codex would take it to the line configured
// there; without a home directory (no Codex home) the environment's alone.
Task<LineRoute> relay_route(const Context& ctx, std::string url) {
  // A missing home directory is no error here: with an empty .env text only the process
  // environment can name a proxy.
  auto paths = CodexPaths::resolve(ctx);
  if (!paths) co_return line_route_from(url, "", "", http::process_env());
  // line_route blocks on a file read, so it runs on the pool. The lambda borrows `paths` and
  // `url`, which stay alive in this coroutine's frame until the awaited call is done; that is why
  // `url` is taken by value.
  co_return co_await on_pool(ctx.pool, [&] { return line_route(*paths, url); });
}

}  // namespace

// The addresses and the time are filled in before the request, so an answer for an unreachable
// relay still carries them. A transport failure or a non-success status returns that answer with
// `reachable` still false, while a successful reply that is not JSON fails the whole call.
Task<Result<NewApiStatus>> get_newapi_status(Context& ctx) {
  NewApiStatus status;
  status.base_url = ctx.settings.newapi_base_url;
  status.api_base_url = newapi_api_base_url(ctx.settings);
  status.checked_at = rfc3339_local(ctx.clock.now());
  // A fixed address of the product's own relay: not subject to the URL rule.
  const std::string url = ctx.settings.newapi_base_url + "/api/status";
  auto routing = relay_route(ctx, url);
  const LineRoute route = co_await std::move(routing);
  const http::Request request{.url = url, .headers = {}, .proxy = route.proxy.choice()};
  auto fetching = fetch_api(ctx.settings, request);
  auto reply = co_await std::move(fetching);
  if (!reply) {
    // The error text is redacted before it goes into an answer shown to the user.
    status.message = redact(reply.error().display_text());
    co_return status;
  }
  if (!reply->success()) {
    status.message = "服务返回 HTTP " + status_text(reply->status) + "。";
    co_return status;
  }
  Result<Json> json = newapi_reply_json(reply->body);
  if (!json) co_return fail(std::move(json).error());
  // Fields the reply lacks stay empty and do not prevent `reachable` from being set.
  read_status_fields(*json, status);
  status.reachable = true;
  status.message = "已读取公开服务状态。";
  co_return status;
}

// Checks the token and then the address before anything is sent, and both failures are errors. A
// relay that cannot be reached, refuses, or lists no model gives an answer with `ok` false
// instead.
Task<Result<ModelListResult>> list_newapi_models(Context& ctx, std::string token) {
  if (auto valid = validate_secret(token, kNewApiSecretLabel); !valid) {
    co_return fail(std::move(valid).error());
  }
  const std::string url = newapi_api_base_url(ctx.settings) + "/models";
  if (auto allowed = ensure_allowed_url(ctx.settings, url); !allowed) {
    co_return fail(std::move(allowed).error());
  }
  auto routing = relay_route(ctx, url);
  const LineRoute route = co_await std::move(routing);
  const http::Request request{
      .url = url,
      .headers = {{"Authorization", "Bearer " + std::string(trim_unicode_space(token))}},
      .check_redirect = url_rule_for_redirects(ctx.settings),
      .proxy = route.proxy.choice(),
  };
  auto fetching = fetch_api(ctx.settings, request);
  auto reply = co_await std::move(fetching);
  if (!reply) {
    co_return ModelListResult{
        .ok = false, .models = {}, .message = redact(reply.error().display_text())};
  }
  if (!reply->success()) {
    co_return ModelListResult{.ok = false,
                              .models = {},
                              .message = "模型接口返回 HTTP " + status_text(reply->status) + "。"};
  }
  Result<Json> json = newapi_reply_json(reply->body);
  if (!json) co_return fail(std::move(json).error());
  // The token is trimmed as it was for the header, so the masking looks for the form the relay
  // received.
  std::vector<std::string> models = model_ids(*json, trim_unicode_space(token));
  if (models.empty()) {
    co_return ModelListResult{.ok = false, .models = {}, .message = "服务返回的模型列表为空。"};
  }
  co_return ModelListResult{.ok = true, .models = std::move(models), .message = "已读取可用模型。"};
}

Result<ConfigPlan> plan_newapi_config(const Settings& settings, const CodexPaths& paths,
                                      std::string_view token, std::string_view model) {
  const ConfigFacts facts = current_facts(paths);
  std::optional<std::string> setting;
  // Finds the current model_catalog_json. A config.toml that is missing, unreadable or not TOML
  // leaves `setting` empty without an error here, and drops_deepseek_catalogue then answers false;
  // plan_provider_config reads the file again and reports a failed read itself.
  if (system::metadata_readable(paths.config_path)) {
    const auto text = system::read_utf8_file(paths.config_path);
    if (text) {
      if (auto doc = tomledit::parse_toml(*text)) {
        setting = tomledit::top_level_string(*doc, "model_catalog_json");
      }
    }
  }
  std::optional<std::string> catalogue;
  if (setting) catalogue = facts.file_text(*setting);
  const ProviderLine line{
      .provider_id = kNewApiId,
      .model = std::string(model),
      .base_url = newapi_api_base_url(settings),
      .wire_api = kResponsesWireApi,
      .token = std::string(token),
      .drops_catalogue = drops_deepseek_catalogue(setting, catalogue, model),
  };
  // No catalogue is passed, so the plan holds config.toml alone and leaves models.json as it is.
  return plan_provider_config(paths, line, std::nullopt);
}

namespace {

// The checks the write and its preview start with. `model` is trimmed: a
// name copied with blanks around it names no model.
Result<CodexPaths> newapi_target(const Context& ctx, std::string_view token, std::string& model) {
  // Changes the caller's string, so the plan built afterwards uses the trimmed name. The token is
  // only checked and keeps its blanks until it is written.
  model = std::string(trim_unicode_space(model));
  CXA_TRY(validate_secret(token, kNewApiSecretLabel));
  if (!is_acceptable_model_name(model)) {
    return fail(AppError::user("model_invalid", "模型名称不符合预期。"));
  }
  return CodexPaths::resolve(ctx);
}

}  // namespace

Task<Result<WriteResult>> write_newapi_config(Context& ctx, SessionIndex& sessions,
                                              std::string token, std::string model) {
  Result<CodexPaths> paths = newapi_target(ctx, token, model);
  if (!paths) co_return fail(std::move(paths).error());
  // Shared by both callbacks: `prepare` fills it and `write` commits it, so `prepare` has to run
  // first. Both borrow from this coroutine's frame, which lives until the guarded write has been
  // awaited.
  ConfigPlan plan;
  ConfigChange change{
      .prepare = [&]() -> Result<void> {
        plan = CXA_TRY(plan_newapi_config(ctx.settings, *paths, token, model));
        return {};
      },
      .write = [&] { return commit_plan(*paths, plan); },
  };
  auto writing = guarded_config_write(ctx, *paths, "NewAPI 配置已写入，并已重新读取配置文件。",
                                      std::move(change), session_counter(ctx, sessions));
  Result<WriteResult> result = co_await std::move(writing);
  // The notice needs the backup's name, known only once the write has succeeded.
  if (result) result->notice = replaced_config_notice(plan, result->backup);
  co_return result;
}

Result<ConfigPreview> preview_newapi_config(Context& ctx, SessionIndex& sessions,
                                            const std::string& token, std::string model) {
  // Runs the same checks and planning as the write but commits nothing; the token is also handed
  // to preview_plan.
  const CodexPaths paths = CXA_TRY(newapi_target(ctx, token, model));
  const ConfigPlan plan = CXA_TRY(plan_newapi_config(ctx.settings, paths, token, model));
  return preview_plan(paths, plan, token, session_counter(ctx, sessions));
}

}  // namespace cxa::codexconfig
