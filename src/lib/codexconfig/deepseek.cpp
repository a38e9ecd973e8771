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

Result<std::string> fetch_deepseek_models_json(const Context& ctx) {
  const std::string& url = ctx.settings.deepseek_setup_script_url;
  CXA_TRY(ensure_allowed_url(ctx.settings, url));
  const ApiReply reply = CXA_TRY(fetch_api(
      ctx, http::Request{
               .url = url, .headers = {}, .check_redirect = url_rule_for_redirects(ctx.settings)}));
  if (!reply.success()) {
    return fail(
        AppError::network("HTTP status " + status_text(reply.status) + " for the setup script"));
  }
  const std::string script = to_display_text(reply.body);
  std::string catalogue = CXA_TRY(extract_models_catalogue(script));
  CXA_TRY(check_models_catalogue(catalogue));
  return catalogue;
}

Result<ConfigPlan> plan_deepseek_config(const Context& ctx, const CodexPaths& paths,
                                        std::string_view api_key) {
  const std::string catalogue = CXA_TRY(fetch_deepseek_models_json(ctx));
  const ProviderLine line{
      .provider_id = kDeepSeekId,
      .model = kDeepSeekModel,
      .base_url = ctx.settings.deepseek_api_base_url,
      .wire_api = kResponsesWireApi,
      .token = std::string(api_key),
  };
  return plan_provider_config(paths, line, catalogue);
}

namespace {

// The checks the write and its preview start with.
Result<CodexPaths> deepseek_target(const Context& ctx, std::string_view api_key) {
  CXA_TRY(validate_secret(api_key, kDeepSeekSecretLabel));
  return CodexPaths::resolve(ctx);
}

}  // namespace

Result<WriteResult> write_deepseek_config(Context& ctx, const std::string& api_key) {
  const CodexPaths paths = CXA_TRY(deepseek_target(ctx, api_key));
  // The catalogue is fetched after the backup is taken, as the plan's first
  // step; nothing is written until the whole plan stands.
  ConfigPlan plan;
  const ConfigChange change{
      .prepare = [&]() -> Result<void> {
        plan = CXA_TRY(plan_deepseek_config(ctx, paths, api_key));
        return {};
      },
      .write = [&] { return commit_plan(paths, plan); },
  };
  return guarded_config_write(ctx, paths, "DeepSeek 配置已写入，并已重新读取配置文件。", change);
}

Result<ConfigPreview> preview_deepseek_config(Context& ctx, const std::string& api_key) {
  const CodexPaths paths = CXA_TRY(deepseek_target(ctx, api_key));
  const ConfigPlan plan = CXA_TRY(plan_deepseek_config(ctx, paths, api_key));
  return preview_plan(paths, plan, api_key);
}

}  // namespace cxa::codexconfig
