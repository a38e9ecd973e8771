#include "codexconfig/deepseek.hpp"

#include <optional>

#include "codexconfig/api_fetch.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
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

Result<WriteResult> write_deepseek_config(Context& ctx, const std::string& api_key) {
  CXA_TRY(validate_secret(api_key, kDeepSeekSecretLabel));
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  std::optional<std::string> catalogue;
  const ProviderLine line{
      .provider_id = kDeepSeekId,
      .model = kDeepSeekModel,
      .base_url = ctx.settings.deepseek_api_base_url,
      .wire_api = kResponsesWireApi,
      .token = api_key,
  };
  const ConfigChange change{
      .prepare = [&]() -> Result<void> {
        catalogue = CXA_TRY(fetch_deepseek_models_json(ctx));
        return {};
      },
      .write = [&] { return write_provider_config(paths, line, catalogue); },
  };
  return guarded_config_write(ctx, paths, "DeepSeek 配置已写入，并已重新读取配置文件。", change);
}

}  // namespace cxa::codexconfig
