/*
 * Fetches the model catalogue from the setup script and joins it with the user's key into a change
 * of config.toml and models.json. Write and preview both start with deepseek_target and both plan
 * through plan_provider_config. The preview fetches and plans in one go, while the write fetches
 * first and plans inside the guarded sequence. Extracting, planning and previewing are handed to
 * the worker pool.
 */
#include "codexconfig/deepseek.hpp"

#include "codexconfig/api_fetch.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/config_preview.hpp"
#include "codexconfig/guarded_write.hpp"
#include "codexconfig/provider_config.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/secret.hpp"
#include "core/display_text.hpp"
#include "url/url_policy.hpp"

namespace cxa::codexconfig {

Task<Result<std::string>> fetch_deepseek_models_json(const Context& ctx) {
  const std::string& url = ctx.settings.deepseek_setup_script_url;
  // The address comes from the settings, so it is checked before any request is made. This check
  // sees only the first address; redirects are covered by the rule set on the request.
  if (auto allowed = ensure_allowed_url(ctx.settings, url); !allowed) {
    co_return fail(std::move(allowed).error());
  }
  http::Request request{
      .url = url, .headers = {}, .check_redirect = url_rule_for_redirects(ctx.settings)};
  auto fetching = fetch_api(ctx.settings, std::move(request));
  Result<ApiReply> reply = co_await std::move(fetching);
  if (!reply) co_return fail(std::move(reply).error());
  // A reply with an error status still arrives as a successful Result, so it is turned away here,
  // before its body could be searched for a catalogue.
  if (!reply->success()) {
    co_return fail(
        AppError::network("HTTP status " + status_text(reply->status) + " for the setup script"));
  }
  // Reading the catalogue out of the script is parsing: off the loop.
  co_return co_await on_pool(ctx.pool, [&]() -> Result<std::string> {
    const std::string script = to_display_text(reply->body);
    std::string catalogue = CXA_TRY(extract_models_catalogue(script));
    // The text is returned only after this check, so callers never plan with a catalogue that
    // lacks the DeepSeek model.
    CXA_TRY(check_models_catalogue(catalogue));
    return catalogue;
  });
}

namespace {

// The DeepSeek line with the user's key.
ProviderLine deepseek_line(const Settings& settings, std::string_view api_key) {
  // The model is the same constant check_models_catalogue looks for, so config.toml names a model
  // that the fetched catalogue lists.
  return ProviderLine{
      .provider_id = kDeepSeekId,
      .model = kDeepSeekModel,
      .base_url = settings.deepseek_api_base_url,
      .wire_api = kResponsesWireApi,
      .token = std::string(api_key),
  };
}

}  // namespace

// The key is a view that is read after the fetch has suspended, so the caller must keep its
// string, and `ctx` and `paths`, alive until the task finishes.
Task<Result<ConfigPlan>> plan_deepseek_config(const Context& ctx, const CodexPaths& paths,
                                              std::string_view api_key) {
  Result<std::string> catalogue = co_await fetch_deepseek_models_json(ctx);
  if (!catalogue) co_return fail(std::move(catalogue).error());
  const ProviderLine line = deepseek_line(ctx.settings, api_key);
  co_return co_await on_pool(ctx.pool,
                             [&] { return plan_provider_config(paths, line, *catalogue); });
}

namespace {

// The checks the write and its preview start with.
Result<CodexPaths> deepseek_target(const Context& ctx, std::string_view api_key) {
  // Comes first so that an unacceptable key fails before anything is fetched.
  CXA_TRY(validate_secret(api_key, kDeepSeekSecretLabel));
  return CodexPaths::resolve(ctx);
}

}  // namespace

Task<Result<WriteResult>> write_deepseek_config(Context& ctx, SessionIndex& sessions,
                                                std::string api_key) {
  Result<CodexPaths> paths = deepseek_target(ctx, api_key);
  if (!paths) co_return fail(std::move(paths).error());
  // The catalogue is fetched before the write waits for its turn, so a slow
  // script server holds up no other change of the Codex home; the plan is
  // made in the turn, after the backup, from the files as they are then.
  Result<std::string> catalogue = co_await fetch_deepseek_models_json(ctx);
  if (!catalogue) co_return fail(std::move(catalogue).error());
  const ProviderLine line = deepseek_line(ctx.settings, api_key);
  // Shared by the steps below: prepare fills it, write commits it and the notice reads it
  // afterwards. The closures hold it by reference, so it must outlive the awaited write.
  ConfigPlan plan;
  ConfigChange change{
      .prepare = [&]() -> Result<void> {
        plan = CXA_TRY(plan_provider_config(*paths, line, *catalogue));
        return {};
      },
      .write = [&] { return commit_plan(*paths, plan); },
  };
  auto writing = guarded_config_write(ctx, *paths, "DeepSeek 配置已写入，并已重新读取配置文件。",
                                      std::move(change), session_counter(ctx, sessions));
  Result<WriteResult> result = co_await std::move(writing);
  // Success means prepare has run, so the plan is filled in by now.
  if (result) result->notice = replaced_config_notice(plan, result->backup);
  co_return result;
}

// The plan made here is not kept. A later write fetches and plans again, so its result can differ
// if the script or the files change in between.
Task<Result<ConfigPreview>> preview_deepseek_config(Context& ctx, SessionIndex& sessions,
                                                    std::string api_key) {
  Result<CodexPaths> paths = deepseek_target(ctx, api_key);
  if (!paths) co_return fail(std::move(paths).error());
  Result<ConfigPlan> plan = co_await plan_deepseek_config(ctx, *paths, api_key);
  if (!plan) co_return fail(std::move(plan).error());
  co_return co_await on_pool(ctx.pool, [&] {
    return preview_plan(*paths, *plan, api_key, session_counter(ctx, sessions));
  });
}

}  // namespace cxa::codexconfig
