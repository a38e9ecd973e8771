#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace cxa {

// Answers keep the field order their record declares.
using Json = nlohmann::ordered_json;

// Optional values travel as JSON null, never as a missing key.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The member `key` of `object`; null when `object` is not an object or has
// no such member. For reading replies whose shape is not guaranteed.
inline const Json* json_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The member's text when it is a string.
inline std::optional<std::string> json_string_member(const Json& object, const char* key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace cxa
