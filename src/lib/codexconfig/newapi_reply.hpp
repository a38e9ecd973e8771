#pragma once

// What the NewAPI relay answers: its public status and its model list, read
// from the reply text. Plain logic, no I/O; the requests are in newapi.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"

namespace cxa::codexconfig {

struct NewApiStatus {
  std::string base_url;
  std::string api_base_url;
  bool reachable = false;
  std::optional<std::string> version;
  std::optional<std::string> system_name;
  std::optional<bool> password_login_enabled;
  std::optional<bool> turnstile_check;
  std::optional<bool> email_verification;
  std::optional<std::uint64_t> quota_per_unit;
  std::optional<std::string> quota_display_type;
  std::optional<bool> display_in_currency;
  std::optional<std::string> currency_symbol;
  std::optional<std::string> docs_link;
  std::string checked_at;
  std::string message;
};

CXA_JSON_ANSWER_DECLARE(NewApiStatus);

struct ModelListResult {
  bool ok = false;
  std::vector<std::string> models;
  std::string message;
};

CXA_JSON_ANSWER_DECLARE(ModelListResult);

// Fills the ten optional fields from the reply's "data" member, each only
// when it has the right JSON type.
void read_status_fields(const Json& reply, NewApiStatus& status);

// The body of a relay reply as JSON. A body that is not JSON is a failure of
// the request, as a body that cannot be read would be.
Result<Json> newapi_reply_json(std::string_view body);

// The string "id"s of the reply's "data" array, in order, duplicates kept.
std::vector<std::string> model_ids(const Json& reply);

// Those ids with every copy of `token` (the line's own credential, which a
// relay may echo in an id) masked as masked_secret shows it.
std::vector<std::string> model_ids(const Json& reply, std::string_view token);

// Trimmed, 1 to 120 bytes, no line break and no quote characters.
bool is_acceptable_model_name(std::string_view model);

}  // namespace cxa::codexconfig
