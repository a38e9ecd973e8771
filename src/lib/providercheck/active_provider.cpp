/*
 * Works out which provider the Codex configuration selects and with which credential.
 * read_active_provider loads and parses the file, then passes the table and two variable lookups
 * to active_provider_from, which touches no file itself and so depends only on its arguments. The
 * checks run in a fixed order (provider id, model, base URL, wire API, credential), and the first
 * that fails decides the error the user sees. The .env file is reached only through its lookup,
 * when the credential needs it.
 */
#include "providercheck/active_provider.hpp"

#include <cstdlib>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/ignore_error.hpp"
#include "core/text.hpp"
#include "proxy/env_file.hpp"
#include "proxy/env_file_io.hpp"
#include "system/file_io.hpp"

namespace cxa::providercheck {
namespace {

// A value of another type counts as missing: model = 5 gives none here, and the caller then
// reports the key as not set.
std::optional<std::string> string_at(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

// A value that is there and holds more than white space.
std::optional<std::string> non_blank(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A credential goes into a header line: control characters (a line break
// above all) would end that line and start another.
Result<std::string> usable(std::string credential) {
  // The values passed in are already trimmed, so a line break at the end of a key does no harm and
  // only one inside it is refused.
  for (const char c : credential) {
    // Without the cast, a UTF-8 byte such as 0xE5 would be -27 where char is signed, pass as below
    // 0x20 and be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      return fail(
          AppError::user("credential_invalid", "当前线路的密钥包含换行或控制字符，无法用于请求。"));
    }
  }
  return credential;
}

Result<std::string> credential_of(const toml::table& provider, const EnvLookup& env_file,
                                  const EnvLookup& env) {
  // A blank env_key counts as none, so such a table goes on to its bearer token.
  const std::optional<std::string> env_key = non_blank(string_at(provider, "env_key"));
  if (env_key) {
    if (!env_key->starts_with("CODEX_")) {
      if (auto value = non_blank(env_file(*env_key))) return usable(*value);
    }
    // Reached for CODEX_ names and also when .env leaves the variable out or blank, so an empty
    // assignment there does not hide a value in the environment.
    if (auto value = non_blank(env(*env_key))) return usable(*value);
    return fail(
        AppError::user("credential_missing",
                       "当前线路的 env_key 指定的环境变量没有设置（Codex 会因此拒绝请求，不会改用 "
                       "experimental_bearer_token）。请在 Codex 目录的 .env 或环境中设置它。",
                       *env_key));
  }
  if (auto token = non_blank(string_at(provider, "experimental_bearer_token"))) {
    return usable(*token);
  }
  return fail(AppError::user(
      "credential_missing",
      "当前线路没有可用的密钥：配置中没有 experimental_bearer_token，也没有 env_key。"));
}

}  // namespace

EnvLookup process_env_lookup() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
    if (value == nullptr) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate the pointer getenv
    // returned.
    return std::string(value);
  };
}

Result<ActiveProvider> active_provider_from(const toml::table& config, const EnvLookup& env_file,
                                            const EnvLookup& env) {
  const std::optional<std::string> id = non_blank(string_at(config, "model_provider"));
  if (!id) {
    return fail(AppError::user("provider_missing", "配置文件没有指定当前线路（model_provider）。"));
  }
  // Only tested for blankness: the model is passed on exactly as written, whereas the id is
  // trimmed before it serves as the table key.
  const std::optional<std::string> model = string_at(config, "model");
  if (!model || trim_unicode_space(*model).empty()) {
    return fail(AppError::user("model_missing", "配置文件没有指定当前模型（model）。"));
  }
  // A missing or mistyped node yields a null table at either level, so both cases end in the
  // provider_table_missing error below.
  const toml::table* providers = config["model_providers"].as_table();
  const toml::table* provider = providers == nullptr ? nullptr : (*providers)[*id].as_table();
  const std::optional<std::string> base_url =
      provider == nullptr ? std::nullopt : non_blank(string_at(*provider, "base_url"));
  // A null provider always leaves base_url empty, so past this return the dereferences of provider
  // are valid.
  if (!base_url) {
    return fail(
        AppError::user("provider_table_missing",
                       "配置文件中没有当前线路的服务地址（model_providers 下的 base_url）。", *id));
  }
  // A wire_api that is absent or not a string is let through; only a different string is refused.
  if (auto wire_api = string_at(*provider, "wire_api"); wire_api && *wire_api != "responses") {
    return fail(AppError::user("wire_api_unsupported",
                               "当前线路没有使用 Responses 接口，连接测试只能检查 Responses 接口。",
                               *wire_api));
  }
  // Read before the answer is built: leaving a half-built initialiser
  // through CXA_TRY would skip its members' clean-up.
  auto credential = CXA_TRY(credential_of(*provider, env_file, env));
  return ActiveProvider{.id = *id,
                        .model = *model,
                        .base_url = *base_url,
                        .credential = std::move(credential),
                        .reasoning_effort = non_blank(string_at(config, "model_reasoning_effort"))};
}

Result<ActiveProvider> read_active_provider(const Context& ctx, const EnvLookup& env) {
  const auto paths = CXA_TRY(codexconfig::CodexPaths::resolve(ctx));
  if (!system::metadata_readable(paths.config_path)) {
    return fail(
        AppError::user("config_missing", "还没有 Codex 配置文件，请先写入一条线路的配置。"));
  }
  const std::string text = CXA_TRY(system::read_utf8_file(paths.config_path));
  const toml::table config = CXA_TRY(codexconfig::tomledit::parse_toml(text));
  // Holds paths by reference, so it must not outlive this call. Each lookup reads the file again,
  // which happens at most once per credential.
  const EnvLookup env_file = [&paths](const std::string& name) -> std::optional<std::string> {
    const auto text = proxy::read_env_file_text(paths.env_path);
    ignore_error(text,
                 "a .env that cannot be read assigns nothing; the process environment "
                 "is asked next and credential_missing names the variable");
    if (!text) return std::nullopt;
    return proxy::find_assignment(*text, name);
  };
  return active_provider_from(config, env_file, env);
}

}  // namespace cxa::providercheck
