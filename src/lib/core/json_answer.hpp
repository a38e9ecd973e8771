#pragma once

// Answer records as JSON objects: every member in declaration order, under
// its name in camelCase ("speed_bytes_per_sec" is "speedBytesPerSec"), an
// absent optional as null. One line names a record's members:
//
//   CXA_JSON_ANSWER(NetworkCheck, name, url, reachable, message)
//
// defines `void to_json(Json&, const NetworkCheck&)` in the current namespace.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace cxa {

// "package_id" → "packageId".
std::string camel_case_key(std::string_view member);

template <class T>
Json answer_value(const T& value) {
  return Json(value);
}
template <class T>
Json answer_value(const std::optional<T>& value) {
  return json_or_null(value);
}

}  // namespace cxa

#define CXA_JSON_ANSWER_MEMBER(member)                                       \
  {                                                                          \
    static const std::string key_of_member = ::cxa::camel_case_key(#member); \
    out[key_of_member] = ::cxa::answer_value(value.member);                  \
  }

#define CXA_JSON_ANSWER(Type, ...)                                                 \
  void to_json(::cxa::Json& out, const Type& value) {                              \
    out = ::cxa::Json::object();                                                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(CXA_JSON_ANSWER_MEMBER, __VA_ARGS__)) \
  }
