/*
 * Checks a model catalogue text against what Codex needs to load it, and decides whether a
 * catalogue setting may stay when the model changes. catalogue_fault is the gate: it stops at the
 * first fault and returns its wording. catalogue_slugs and drops_deepseek_catalogue call it first,
 * and read the entries only once it has found nothing wrong.
 */
#include "codexconfig/model_catalogue.hpp"

#include <algorithm>
#include <array>

#include "core/display_text.hpp"
#include "core/json.hpp"
#include "core/json_parse.hpp"

namespace cxa::codexconfig {
namespace {

// The fields Codex 0.169 reads from every model without a default, found by
// leaving each out of a working entry in turn.
constexpr std::array<std::string_view, 10> kRequiredFields = {
    "slug",
    "display_name",
    "supported_reasoning_levels",
    "shell_type",
    "visibility",
    "supported_in_api",
    "priority",
    "support_verbosity",
    "truncation_policy",
    "experimental_supported_tools",
};

// The instructions come from `base_instructions` or from a template.
bool has_instructions(const Json& model) {
  // Only the presence of the key counts here; the type of its value is not checked.
  if (model.contains("base_instructions")) return true;
  const auto messages = model.find("model_messages");
  return messages != model.end() && messages->is_object() &&
         messages->contains("instructions_template");
}

// "中的模型 m" or, without a slug, "中的第 2 个模型".
std::string model_named(const Json& model, std::size_t index) {
  // The slug may be missing or not a string at this point, since this also words the message for
  // an entry that lacks it. The fallback counts from one: index 1 reads as 第 2 个模型.
  const auto slug = model.find("slug");
  if (slug != model.end() && slug->is_string()) {
    return "中的模型 " + to_display_text(slug->get<std::string>());
  }
  return "中的第 " + std::to_string(index + 1) + " 个模型";
}

}  // namespace

std::optional<std::string> catalogue_fault(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return "不是有效的 JSON";
  // Looking up a member makes sense only on an object, so any other JSON value gets the end
  // iterator and is turned away by the next check.
  const auto models = json->is_object() ? json->find("models") : json->end();
  if (!json->is_object() || models == json->end() || !models->is_array()) {
    return "缺少 Codex 必需的 models 列表";
  }
  if (models->empty()) return "的 models 列表是空的，至少要有一个模型";
  for (std::size_t i = 0; i < models->size(); ++i) {
    const Json& model = (*models)[i];
    if (!model.is_object()) return "中的第 " + std::to_string(i + 1) + " 个模型不是 JSON 对象";
    for (const std::string_view field : kRequiredFields) {
      if (!model.contains(field)) {
        return model_named(model, i) + " 缺少 Codex 必需的字段 " + std::string(field);
      }
    }
    // Indexing a const Json needs the key to exist; the loop over kRequiredFields has already
    // established that for "slug".
    if (!model["slug"].is_string())
      return "中的第 " + std::to_string(i + 1) + " 个模型的 slug 不是字符串";
    if (!has_instructions(model)) {
      return model_named(model, i) + " 缺少 Codex 必需的字段 base_instructions";
    }
  }
  return std::nullopt;
}

std::vector<std::string> catalogue_slugs(std::string_view text) {
  std::vector<std::string> slugs;
  // After this guard the text is known to parse and each entry to have a string slug, which the
  // unchecked dereference and get below rely on. A faulty catalogue gives an empty list.
  if (catalogue_fault(text)) return slugs;
  const Json catalogue = *parse_json(text);
  for (const Json& model : catalogue["models"]) {
    slugs.push_back(model["slug"].get<std::string>());
  }
  return slugs;
}

bool drops_deepseek_catalogue(const std::optional<std::string>& setting,
                              const std::optional<std::string>& catalogue, std::string_view model) {
  // An absent setting compares unequal too, so there is nothing to drop.
  if (setting != kDeepSeekCatalogueSetting) return false;
  // With the setting in place but its file unreadable or faulty, the setting is dropped whatever
  // the model is, because a bad catalogue keeps Codex from starting.
  if (!catalogue || catalogue_fault(*catalogue)) return true;
  const std::vector<std::string> slugs = catalogue_slugs(*catalogue);
  return std::ranges::find(slugs, model) == slugs.end();
}

}  // namespace cxa::codexconfig
