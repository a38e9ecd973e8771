/*
 * Turns the relay's reply texts into typed values without any I/O. newapi_reply_json parses the
 * body, then read_status_fields and model_ids pick members out of its "data" through member_as,
 * which treats a missing or wrongly typed member as absent. A relay that answers in another shape
 * therefore yields empty fields or a shorter list, not an exception.
 */
#include "codexconfig/newapi_reply.hpp"

#include <type_traits>

#include "codexconfig/secret_mask.hpp"
#include "core/json_answer.hpp"
#include "core/json_parse.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

// Counted in bytes, not characters: 40 three-byte characters just fit, 41 make 123 bytes and do
// not.
constexpr std::size_t kMaxModelNameBytes = 120;

// The type is chosen at compile time, and whatever is neither std::string nor bool is read as an
// unsigned integer. A string "5", -1 and 1.5 all give none for a number.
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

}  // namespace

Result<Json> newapi_reply_json(std::string_view body) {
  auto json = parse_json(body);
  if (!json) return fail(AppError::network("error decoding response body: the reply is not JSON"));
  return std::move(json).value();
}

CXA_JSON_ANSWER(NewApiStatus, base_url, api_base_url, reachable, version, system_name,
                password_login_enabled, turnstile_check, email_verification, quota_per_unit,
                quota_display_type, display_in_currency, currency_symbol, docs_link, checked_at,
                message)

CXA_JSON_ANSWER(ModelListResult, ok, models, message)

void read_status_fields(const Json& reply, NewApiStatus& status) {
  static const Json kNull = nullptr;
  // Both branches are const lvalues, so `data` refers to the reply or to kNull without a copy.
  // With null, each member_as below gives none, which also clears whatever the status held before.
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
    // An element that is no object, or whose "id" is no string, is skipped, so positions here need
    // not match those in the reply.
    if (auto id = member_as<std::string>(element, "id")) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<std::string> model_ids(const Json& reply, std::string_view token) {
  std::vector<std::string> ids = model_ids(reply);
  // An empty token would be found at every position, filling the ids with masks.
  if (token.empty()) return ids;
  const std::string mask = masked_secret(token);
  for (std::string& id : ids) {
    // The search resumes behind the inserted mask, so text in the mask is never matched again and
    // the loop ends. With a 10-byte token found at 3 and a 6-byte mask, it goes on from 9.
    for (std::size_t at = id.find(token); at != std::string::npos;
         at = id.find(token, at + mask.size())) {
      id.replace(at, token.size(), mask);
    }
  }
  return ids;
}

// Judges the trimmed name but does not change the argument, so a caller that stores the name has
// to trim it as well.
bool is_acceptable_model_name(std::string_view model) {
  const std::string_view trimmed = trim_unicode_space(model);
  return !trimmed.empty() && trimmed.size() <= kMaxModelNameBytes &&
         trimmed.find_first_of("\n\r\"'") == std::string_view::npos;
}

}  // namespace cxa::codexconfig
