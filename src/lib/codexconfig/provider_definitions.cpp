/*
 * Builds the descriptions of the two provider lines from fixed texts and the URLs in Settings, and
 * hands them out as a list. Nothing is cached, so each call reflects the settings it is given.
 */
#include "codexconfig/provider_definitions.hpp"

#include "codexconfig/commands.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(ProviderDefinition, id, display_name, base_url, wire_api, default_model,
                supported_models, docs_url, console_url, key_url, verified_at, notes)

std::string newapi_api_base_url(const Settings& settings) {
  return settings.newapi_base_url + "/v1";
}

ProviderDefinition deepseek_definition(const Settings& settings) {
  // key_url joins "api_keys" with no separator, so deepseek_console_url has to end in a slash.
  return ProviderDefinition{
      .id = kDeepSeekId,
      .display_name = "DeepSeek 官方 API",
      .base_url = settings.deepseek_api_base_url,
      .wire_api = kResponsesWireApi,
      .default_model = kDeepSeekModel,
      .supported_models = {kDeepSeekModel},
      .docs_url = settings.deepseek_docs_url,
      .console_url = settings.deepseek_console_url,
      .key_url = settings.deepseek_console_url + "api_keys",
      .verified_at = "2026-08-03",
      .notes = {"官方文档当前要求 experimental_bearer_token", "写入 models.json 官方模型目录"},
  };
}

ProviderDefinition newapi_definition(const Settings& settings) {
  // default_model holds a sentence to display, not a model id, and supported_models is empty, so
  // neither yields a name to send as a model.
  return ProviderDefinition{
      .id = kNewApiId,
      .display_name = "NewAPI 第三方中转服务",
      .base_url = newapi_api_base_url(settings),
      .wire_api = kResponsesWireApi,
      .default_model = "由服务端模型列表决定",
      .supported_models = {},
      .docs_url = settings.newapi_docs_url,
      .console_url = settings.newapi_base_url,
      .key_url = std::nullopt,
      .verified_at = "2026-08-03",
      .notes = {"固定 HTTPS 域名", "登录与 Token 创建契约仍需项目所有者确认"},
  };
}

std::vector<ProviderDefinition> provider_definitions(const Settings& settings) {
  return {deepseek_definition(settings), newapi_definition(settings)};
}

Result<std::vector<ProviderDefinition>> get_provider_definitions(Context& ctx) {
  return provider_definitions(ctx.settings);
}

}  // namespace cxa::codexconfig
