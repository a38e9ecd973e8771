/*
 * Builds shape JSON; named types come out sorted because their map is ordered.
 */
#include "core/json_shape.hpp"

namespace cxa {

Json ShapeBook::types() const {
  Json out = Json::object();
  for (const auto& [name, shape] : types_) out[name] = shape;
  return out;
}

Json shape_kind(std::string_view kind) { return Json{{"kind", kind}}; }

}  // namespace cxa
