#include "codexconfig/newapi.hpp"

#include "codexconfig/api_fetch.hpp"
#include "codexconfig/codex_paths.hpp"
#include "codexconfig/guarded_write.hpp"
#include "codexconfig/provider_config.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/secret.hpp"
#include "codexconfig/unicode_space.hpp"
#include "core/local_time.hpp"
#include "core/redact.hpp"
#include "core/url_policy.hpp"

namespace cxa::codexconfig {
namespace {

constexpr std::size_t kMaxModelNameBytes = 120;

template <class T>
std::optional<T> member_as(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) return it->template get<bool>();
  } else {
    // Only a whole number written without sign, fraction or exponent.
    if (it->is_number_unsigned()) return it->template get<std::uint64_t>();
  }
  return std::nullopt;
}

// The reply as JSON; a body that is not JSON is a failure of the request.
Result<Json> reply_json(const ApiReply& reply) {
  Json json = Json::parse(reply.body, nullptr, false);
  if (json.is_discarded()) {
    return fail(AppError::network("error decoding response body: the reply is not JSON"));
  }
  return json;
}

}  // namespace

void to_json(Json& out, const NewApiStatus& value) {
  out = Json::object();
  out["baseUrl"] = value.base_url;
  out["apiBaseUrl"] = value.api_base_url;
  out["reachable"] = value.reachable;
  out["version"] = json_or_null(value.version);
  out["systemName"] = json_or_null(value.system_name);
  out["passwordLoginEnabled"] = json_or_null(value.password_login_enabled);
  out["turnstileCheck"] = json_or_null(value.turnstile_check);
  out["emailVerification"] = json_or_null(value.email_verification);
  out["quotaPerUnit"] = json_or_null(value.quota_per_unit);
  out["quotaDisplayType"] = json_or_null(value.quota_display_type);
  out["displayInCurrency"] = json_or_null(value.display_in_currency);
  out["currencySymbol"] = json_or_null(value.currency_symbol);
  out["docsLink"] = json_or_null(value.docs_link);
  out["checkedAt"] = value.checked_at;
  out["message"] = value.message;
}

void to_json(Json& out, const ModelListResult& value) {
  out = Json::object();
  out["ok"] = value.ok;
  out["models"] = value.models;
  out["message"] = value.message;
}

void read_status_fields(const Json& reply, NewApiStatus& status) {
  static const Json kNull = nullptr;
  const Json& data = reply.is_object() && reply.contains("data") ? reply["data"] : kNull;
  status.version = member_as<std::string>(data, "version");
  status.system_name = member_as<std::string>(data, "system_name");
  status.password_login_enabled = member_as<bool>(data, "password_login_enabled");
  status.turnstile_check = member_as<bool>(data, "turnstile_check");
  status.email_verification = member_as<bool>(data, "email_verification");
  status.quota_per_unit = member_as<std::uint64_t>(data, "quota_per_unit");
  status.quota_display_type = member_as<std::string>(data, "quota_display_type");
  status.display_in_currency = member_as<bool>(data, "display_in_currency");
  status.currency_symbol = member_as<std::string>(data, "custom_currency_symbol");
  status.docs_link = member_as<std::string>(data, "docs_link");
}

std::vector<std::string> model_ids(const Json& reply) {
  std::vector<std::string> ids;
  if (!reply.is_object()) return ids;
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return ids;
  for (const auto& element : *data) {
    if (auto id = member_as<std::string>(element, "id")) ids.push_back(std::move(*id));
  }
  return ids;
}

bool is_acceptable_model_name(std::string_view model) {
  const std::string_view trimmed = trim_unicode_space(model);
  return !trimmed.empty() && trimmed.size() <= kMaxModelNameBytes &&
         trimmed.find_first_of("\n\r\"'") == std::string_view::npos;
}

Result<NewApiStatus> read_newapi_status(const Context& ctx) {
  NewApiStatus status;
  status.base_url = ctx.settings.newapi_base_url;
  status.api_base_url = newapi_api_base_url(ctx.settings);
  status.checked_at = rfc3339_local(ctx.clock.now());
  // A fixed address of the product's own relay: not subject to the URL rule.
  const http::Request request{.url = ctx.settings.newapi_base_url + "/api/status", .headers = {}};
  auto reply = fetch_api(ctx, request);
  if (!reply) {
    status.message = redact(reply.error().display_text());
    return status;
  }
  if (!reply->success()) {
    status.message = "服务返回 HTTP " + status_text(reply->status) + "。";
    return status;
  }
  const Json json = CXA_TRY(reply_json(*reply));
  read_status_fields(json, status);
  status.reachable = true;
  status.message = "已读取公开服务状态。";
  return status;
}

Result<ModelListResult> read_newapi_models(const Context& ctx, std::string_view token) {
  CXA_TRY_VOID(validate_secret(token, kNewApiSecretLabel));
  const std::string url = newapi_api_base_url(ctx.settings) + "/models";
  CXA_TRY_VOID(ensure_allowed_url(ctx.settings, url));
  const http::Request request{
      .url = url,
      .headers = {{"Authorization", "Bearer " + std::string(trim_unicode_space(token))}},
  };
  auto reply = fetch_api(ctx, request);
  if (!reply)
    return ModelListResult{
        .ok = false, .models = {}, .message = redact(reply.error().display_text())};
  if (!reply->success()) {
    return ModelListResult{.ok = false,
                           .models = {},
                           .message = "模型接口返回 HTTP " + status_text(reply->status) + "。"};
  }
  const Json json = CXA_TRY(reply_json(*reply));
  std::vector<std::string> models = model_ids(json);
  if (models.empty())
    return ModelListResult{.ok = false, .models = {}, .message = "服务返回的模型列表为空。"};
  return ModelListResult{.ok = true, .models = std::move(models), .message = "已读取可用模型。"};
}

Result<WriteResult> configure_newapi(const Context& ctx, std::string_view token,
                                     std::string_view model) {
  CXA_TRY_VOID(validate_secret(token, kNewApiSecretLabel));
  if (!is_acceptable_model_name(model)) {
    return fail(AppError::user("model_invalid", "模型名称不符合预期。"));
  }
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  const ProviderLine line{
      .provider_id = kNewApiId,
      .model = std::string(model),
      .base_url = newapi_api_base_url(ctx.settings),
      .wire_api = kResponsesWireApi,
      .token = std::string(token),
  };
  const ConfigChange change{
      .prepare = [] { return Result<void>{}; },
      .write = [&] { return write_provider_config(paths, line, std::nullopt); },
  };
  return guarded_config_write(ctx, paths, "NewAPI 配置已写入，并已重新读取配置文件。", change);
}

}  // namespace cxa::codexconfig
