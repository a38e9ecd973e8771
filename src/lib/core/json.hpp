#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace cxa {

// Answers keep the field order their record declares.
using Json = nlohmann::ordered_json;

// Optional values travel as JSON null, never as a missing key.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace cxa
