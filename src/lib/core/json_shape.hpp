#pragma once

// The shape of a JSON value as the page's types describe it, derived from
// the C++ type that produces it. Shapes are JSON themselves:
//
//   {"kind":"string"} {"kind":"number"} {"kind":"boolean"} {"kind":"null"}
//   {"kind":"any"}                                  a value of any shape
//   {"kind":"array","items":S}
//   {"kind":"map","values":S}                       an object keyed by strings
//   {"kind":"nullable","of":S}                      S or null
//   {"kind":"ref","name":"InstallPackage"}          a named type in the book
//
// A named type is a record, {"kind":"record","fields":[{"key":"packageId",
// "shape":S}, …]} (CXA_JSON_ANSWER records its members), or an enumeration,
// {"kind":"enum","values":["error", …]} (CXA_JSON_ENUM). A type without a
// known shape does not compile.

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.hpp"

namespace cxa {

// The named types met while shapes are described, each described once.
class ShapeBook {
 public:
  // A reference to the type `name`; `describe` runs the first time the name
  // is met. `owner` tells two C++ types of one name apart: the second is a
  // conflict, listed by conflicts().
  template <class Describe>
  Json named(std::string_view name, const void* owner, Describe describe) {
    const std::string key(name);
    if (const auto found = owners_.find(key); found != owners_.end()) {
      if (found->second != owner) conflicts_.push_back(key);
    } else {
      owners_.emplace(key, owner);
      types_[key] = Json();  // taken before it is described: a record may refer to itself
      types_[key] = describe();
    }
    return Json{{"kind", "ref"}, {"name", key}};
  }

  // Every named type met, by name.
  [[nodiscard]] Json types() const;
  // Names given to more than one C++ type.
  [[nodiscard]] const std::vector<std::string>& conflicts() const { return conflicts_; }

 private:
  std::map<std::string, const void*> owners_;
  std::map<std::string, Json> types_;
  std::vector<std::string> conflicts_;
};

Json shape_kind(std::string_view kind);

template <class T>
struct JsonShape;

template <class T>
Json shape_of(ShapeBook& book) {
  return JsonShape<std::remove_cvref_t<T>>::describe(book);
}

// Types that name their shape through `describe_json(ShapeBook&, const T*)`,
// found by argument-dependent lookup (CXA_JSON_ANSWER, CXA_JSON_ENUM).
template <class T>
concept DescribedJson = requires(ShapeBook& book, const T* tag) {
  { describe_json(book, tag) } -> std::same_as<Json>;
};

template <class T>
requires DescribedJson<T>
struct JsonShape<T> {
  static Json describe(ShapeBook& book) {
    return describe_json(book, static_cast<const T*>(nullptr));
  }
};

template <>
struct JsonShape<std::string> {
  static Json describe(ShapeBook&) { return shape_kind("string"); }
};
template <>
struct JsonShape<bool> {
  static Json describe(ShapeBook&) { return shape_kind("boolean"); }
};
template <class T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>) struct JsonShape<T> {
  static Json describe(ShapeBook&) { return shape_kind("number"); }
};
template <>
struct JsonShape<Json> {
  static Json describe(ShapeBook&) { return shape_kind("any"); }
};
template <>
struct JsonShape<void> {
  static Json describe(ShapeBook&) { return shape_kind("null"); }
};
template <class T>
struct JsonShape<std::optional<T>> {
  static Json describe(ShapeBook& book) {
    return Json{{"kind", "nullable"}, {"of", shape_of<T>(book)}};
  }
};
template <class T>
struct JsonShape<std::vector<T>> {
  static Json describe(ShapeBook& book) {
    return Json{{"kind", "array"}, {"items", shape_of<T>(book)}};
  }
};
template <class T>
struct JsonShape<std::map<std::string, T>> {
  static Json describe(ShapeBook& book) {
    return Json{{"kind", "map"}, {"values", shape_of<T>(book)}};
  }
};

}  // namespace cxa
