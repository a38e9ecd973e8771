/*
 * Builds the plan for pointing Codex at one provider line, without writing anything.
 * provider_config_edit lists the keys to set and remove, apply_provider_edit applies that list to
 * the current text, and plan_provider_config packs the result with a summary and, if given, a
 * model catalogue. After the plan has been committed, replaced_config_notice tells whether an
 * unparseable file was replaced.
 */
#include "codexconfig/provider_config.hpp"

#include "codexconfig/model_catalogue.hpp"
#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/display_text.hpp"
#include "core/json_parse.hpp"
#include "core/text.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {

ProviderConfigEdit provider_config_edit(const ProviderLine& line) {
  ProviderConfigEdit edit;
  edit.top_level = {
      {"model", line.model},
      {"model_provider", line.provider_id},
      {"forced_login_method", "api"},
      {"model_reasoning_effort", "high"},
  };
  // Only the DeepSeek line points Codex at its own catalogue; for other lines the setting is left
  // alone unless drops_catalogue asks for its removal.
  if (line.provider_id == kDeepSeekId) {
    edit.top_level.emplace_back("model_catalog_json", std::string(kDeepSeekCatalogueSetting));
  }
  if (line.drops_catalogue) edit.top_level_removed = {"model_catalog_json"};
  edit.provider_id = line.provider_id;
  edit.provider = {
      {"name", line.provider_id},
      {"base_url", line.base_url},
      {"wire_api", line.wire_api},
      {"experimental_bearer_token", std::string(trim_unicode_space(line.token))},
  };
  // Codex would take its key from these rather than from the bearer token.
  edit.provider_removed = {"env_key", "env_key_instructions", "auth"};
  edit.provider_headers_removed = {"Authorization"};
  return edit;
}

std::string provider_change_summary(const ProviderLine& line, bool writes_catalogue) {
  // Any id other than DeepSeek's is worded as the NewAPI relay, so a third kind of line would need
  // its own wording here.
  const bool deepseek = line.provider_id == kDeepSeekId;
  std::string text = deepseek ? "将配置 DeepSeek 官方 API" : "将配置 NewAPI 中转";
  text += "（" + line.provider_id + "）：模型 " + line.model;
  text += deepseek ? "，API Key " : "，令牌 ";
  // Only the masked form of the token enters the summary, as this text is shown to the user.
  text += masked_secret(trim_unicode_space(line.token));
  // Writing a catalogue takes precedence: when both flags are set, the summary does not mention
  // the removal.
  if (writes_catalogue) {
    text += "，写入模型目录 models.json 并让 model_catalog_json 指向它";
  } else if (line.drops_catalogue) {
    text += "，移除 model_catalog_json（DeepSeek 的模型目录中没有 " + line.model +
            "，改用 Codex 自带的模型目录；models.json 文件保留）";
  } else {
    text += "，模型目录不变";
  }
  return text;
}

Result<ConfigPlan> plan_provider_config(const CodexPaths& paths, const ProviderLine& line,
                                        const std::optional<std::string>& model_catalogue) {
  // Stays empty when there is no readable config.toml, so the edit starts from nothing. A file
  // that is there but cannot be read as UTF-8 ends the plan with an error.
  std::string old_text;
  if (system::metadata_readable(paths.config_path))
    old_text = CXA_TRY(system::read_utf8_file(paths.config_path));
  // The edit is made before the entry is built: leaving a half-built
  // initialiser through CXA_TRY would skip its members' clean-up.
  auto edited = CXA_TRY(apply_provider_edit(old_text, provider_config_edit(line)));
  ConfigPlan plan;
  // Tests the old text, not the edited one. An empty text is valid TOML, so creating a new
  // config.toml does not count as a replacement.
  plan.replaces_unparseable_config = !tomledit::parse_toml(old_text).has_value();
  plan.files.push_back({.path = paths.config_path, .after = std::move(edited)});
  plan.summary = provider_change_summary(line, model_catalogue.has_value());
  if (model_catalogue) {
    // Parsed only to reject a catalogue that is not JSON. The result is discarded and the text is
    // stored as given, keeping its formatting.
    CXA_TRY(parse_json(*model_catalogue));
    plan.files.push_back({.path = paths.models_path, .after = model_catalogue});
  }
  return plan;
}

std::optional<std::string> replaced_config_notice(const ConfigPlan& plan,
                                                  const std::optional<BackupInfo>& backup) {
  if (!plan.replaces_unparseable_config) return std::nullopt;
  // Without a backup there is no name to give, so the notice tells only of the replacement.
  if (!backup) return "原配置文件无法解析，已整体替换。";
  return "原配置文件无法解析，已整体替换；原文件保存在备份 " + backup->name + " 中。";
}

}  // namespace cxa::codexconfig
