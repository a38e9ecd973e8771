#include "codexconfig/write_result.hpp"

namespace cxa::codexconfig {

void to_json(Json& out, const WriteResult& value) {
  out = Json::object();
  out["ok"] = value.ok;
  out["message"] = value.message;
  out["backup"] = json_or_null(value.backup);
  out["config"] = value.config;
}

}  // namespace cxa::codexconfig
