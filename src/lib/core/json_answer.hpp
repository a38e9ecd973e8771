#pragma once

// Answer records as JSON objects: every member in declaration order, under
// its name in camelCase ("speed_bytes_per_sec" is "speedBytesPerSec"), an
// absent optional as null. One line in the header declares a record's JSON
// form and one line beside its code names its members:
//
//   CXA_JSON_ANSWER_DECLARE(NetworkCheck)                          // .hpp
//   CXA_JSON_ANSWER(NetworkCheck, name, url, reachable, message)   // .cpp
//
// define `void to_json(Json&, const NetworkCheck&)` and, for the bridge's
// contract, `Json describe_json(ShapeBook&, const NetworkCheck*)`: the
// record's fields with the shape of each (core/json_shape.hpp), so the
// contract states exactly what to_json writes.
//
// Enumerations sent as strings name each value once:
//
//   CXA_JSON_ENUM_DECLARE(Severity)                                           // .hpp
//   CXA_JSON_ENUM(Severity, {Severity::error, "error"}, {Severity::info, "info"})  // .cpp

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "core/json_shape.hpp"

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

#define CXA_JSON_ANSWER_DECLARE(Type)                \
  void to_json(::cxa::Json& out, const Type& value); \
  ::cxa::Json describe_json(::cxa::ShapeBook& book, const Type* tag)

#define CXA_JSON_ANSWER_MEMBER(member)                                       \
  {                                                                          \
    static const std::string key_of_member = ::cxa::camel_case_key(#member); \
    out[key_of_member] = ::cxa::answer_value(value.member);                  \
  }

#define CXA_JSON_SHAPE_MEMBER(member)          \
  fields.push_back(::cxa::Json{                \
      {"key", ::cxa::camel_case_key(#member)}, \
      {"shape", ::cxa::shape_of<decltype(std::declval<const Answered&>().member)>(book)}});

#define CXA_JSON_ANSWER(Type, ...)                                                  \
  void to_json(::cxa::Json& out, const Type& value) {                               \
    out = ::cxa::Json::object();                                                    \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(CXA_JSON_ANSWER_MEMBER, __VA_ARGS__))  \
  }                                                                                 \
  [[maybe_unused]] ::cxa::Json describe_json(::cxa::ShapeBook& book, const Type*) { \
    using Answered = Type;                                                          \
    static constexpr char kOwner = 0;                                               \
    return book.named(#Type, &kOwner, [&book] {                                     \
      ::cxa::Json fields = ::cxa::Json::array();                                    \
      NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(CXA_JSON_SHAPE_MEMBER, __VA_ARGS__)) \
      return ::cxa::Json{{"kind", "record"}, {"fields", std::move(fields)}};        \
    });                                                                             \
  }

#define CXA_JSON_ENUM_DECLARE(Type)           \
  void to_json(::cxa::Json& out, Type value); \
  ::cxa::Json describe_json(::cxa::ShapeBook& book, const Type* tag)

#define CXA_JSON_ENUM(Type, ...)                                                    \
  namespace {                                                                       \
  constexpr std::pair<Type, std::string_view> k##Type##Names[] = {__VA_ARGS__};     \
  }                                                                                 \
  void to_json(::cxa::Json& out, Type value) {                                      \
    for (const auto& [known, name] : k##Type##Names) {                              \
      if (known == value) {                                                         \
        out = name;                                                                 \
        return;                                                                     \
      }                                                                             \
    }                                                                               \
    out = nullptr;                                                                  \
  }                                                                                 \
  [[maybe_unused]] ::cxa::Json describe_json(::cxa::ShapeBook& book, const Type*) { \
    static constexpr char kOwner = 0;                                               \
    return book.named(#Type, &kOwner, [] {                                          \
      ::cxa::Json values = ::cxa::Json::array();                                    \
      for (const auto& entry : k##Type##Names) values.push_back(entry.second);      \
      return ::cxa::Json{{"kind", "enum"}, {"values", std::move(values)}};          \
    });                                                                             \
  }
