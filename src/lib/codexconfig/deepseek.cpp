#include "codexconfig/deepseek.hpp"

#include <optional>

#include "codexconfig/api_fetch.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/guarded_write.hpp"
#include "codexconfig/provider_config.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/secret.hpp"
#include "codexconfig/unicode_space.hpp"
#include "core/display_text.hpp"
#include "core/json.hpp"
#include "core/url_policy.hpp"

namespace cxa::codexconfig {
namespace {

AppError catalogue_missing(std::string message) {
  return AppError::user("official_catalog_missing", std::move(message));
}

}  // namespace

Result<std::string> extract_models_catalogue(std::string_view script) {
  const std::size_t start = script.find(kCatalogueStartMarker);
  if (start == std::string_view::npos) {
    return fail(catalogue_missing("没有在官方脚本中找到 models.json 模板。"));
  }
  const std::size_t line_end = script.find('\n', start);
  if (line_end == std::string_view::npos)
    return fail(catalogue_missing("官方脚本格式暂时不兼容。"));
  const std::string_view body = script.substr(line_end + 1);
  const std::size_t end = body.find(kCatalogueEndMarker);
  if (end == std::string_view::npos) return fail(catalogue_missing("官方脚本格式暂时不兼容。"));
  return std::string(trim_unicode_space(body.substr(0, end)));
}

Result<void> check_models_catalogue(std::string_view catalogue) {
  Json json;
  try {
    json = Json::parse(catalogue);
  } catch (const Json::parse_error& error) {
    return fail(AppError::json(error.what()));
  }
  const auto has_model = [&] {
    if (!json.is_object()) return false;
    const auto models = json.find("models");
    if (models == json.end() || !models->is_array()) return false;
    for (const auto& model : *models) {
      if (!model.is_object()) continue;
      const auto slug = model.find("slug");
      if (slug != model.end() && slug->is_string() && slug->get<std::string>() == kDeepSeekModel) {
        return true;
      }
    }
    return false;
  };
  if (!has_model()) {
    return fail(AppError::user("official_catalog_invalid",
                               "官方模型目录中没有 deepseek-v4-flash，已停止写入。"));
  }
  return {};
}

Result<std::string> fetch_deepseek_models_json(const Context& ctx) {
  const std::string& url = ctx.settings.deepseek_setup_script_url;
  CXA_TRY_VOID(ensure_allowed_url(ctx.settings, url));
  const ApiReply reply = CXA_TRY(fetch_api(ctx, http::Request{.url = url, .headers = {}}));
  if (!reply.success()) {
    return fail(
        AppError::network("HTTP status " + status_text(reply.status) + " for the setup script"));
  }
  const std::string script = to_display_text(reply.body);
  std::string catalogue = CXA_TRY(extract_models_catalogue(script));
  CXA_TRY_VOID(check_models_catalogue(catalogue));
  return catalogue;
}

Result<WriteResult> configure_deepseek(const Context& ctx, std::string_view api_key) {
  CXA_TRY_VOID(validate_secret(api_key, kDeepSeekSecretLabel));
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  std::optional<std::string> catalogue;
  const ProviderLine line{
      .provider_id = kDeepSeekId,
      .model = kDeepSeekModel,
      .base_url = ctx.settings.deepseek_api_base_url,
      .wire_api = kResponsesWireApi,
      .token = std::string(api_key),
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
