#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

// The fixed facts of one provider line. `id` is also the table name under
// `model_providers` in config.toml.
struct ProviderDefinition {
  std::string id;
  std::string display_name;
  std::string base_url;
  std::string wire_api;
  std::string default_model;
  std::vector<std::string> supported_models;
  std::string docs_url;
  std::string console_url;
  std::optional<std::string> key_url;
  std::string verified_at;
  std::vector<std::string> notes;
};

CXA_JSON_ANSWER_DECLARE(ProviderDefinition);

inline constexpr const char* kDeepSeekId = "deepseek";
inline constexpr const char* kNewApiId = "newapi";
inline constexpr const char* kDeepSeekModel = "deepseek-v4-flash";
inline constexpr const char* kResponsesWireApi = "responses";

ProviderDefinition deepseek_definition(const Settings& settings);
ProviderDefinition newapi_definition(const Settings& settings);

// The NewAPI relay base URL followed by "/v1".
std::string newapi_api_base_url(const Settings& settings);

// The two definitions, DeepSeek first, built afresh on every call.
std::vector<ProviderDefinition> provider_definitions(const Settings& settings);

}  // namespace cxa::codexconfig
