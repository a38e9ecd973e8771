/*
 * Cuts the catalogue out of the setup script by plain text search and checks it in a separate
 * step. Extraction does not look at the content, so its result must go through
 * check_models_catalogue before use.
 */
#include "codexconfig/deepseek_catalogue.hpp"

#include <algorithm>

#include "codexconfig/provider_definitions.hpp"
#include "core/json.hpp"
#include "core/json_parse.hpp"
#include "core/text.hpp"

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
  // The rest of the marker's line is skipped, so nothing after the marker there enters the
  // catalogue.
  const std::size_t line_end = script.find('\n', start);
  if (line_end == std::string_view::npos)
    return fail(catalogue_missing("官方脚本格式暂时不兼容。"));
  const std::string_view body = script.substr(line_end + 1);
  // The end marker begins with a newline, so the terminator must follow at least one body line:
  // "{}\nCODEX_MODELS_JSON" gives "{}", while an empty here-document is reported as incompatible.
  const std::size_t end = body.find(kCatalogueEndMarker);
  if (end == std::string_view::npos) return fail(catalogue_missing("官方脚本格式暂时不兼容。"));
  return std::string(trim_unicode_space(body.substr(0, end)));
}

Result<void> check_models_catalogue(std::string_view catalogue) {
  const Json json = CXA_TRY(parse_json(catalogue));
  const auto has_model = [&] {
    if (!json.is_object()) return false;
    const auto models = json.find("models");
    if (models == json.end() || !models->is_array()) return false;
    return std::ranges::any_of(*models, [](const Json& model) {
      // Types are tested before use, so an odd entry is passed over and a later one can still
      // match.
      if (!model.is_object()) return false;
      const auto slug = model.find("slug");
      return slug != model.end() && slug->is_string() && slug->get<std::string>() == kDeepSeekModel;
    });
  };
  if (!has_model()) {
    return fail(AppError::user("official_catalog_invalid",
                               "官方模型目录中没有 deepseek-v4-flash，已停止写入。"));
  }
  return {};
}

}  // namespace cxa::codexconfig
