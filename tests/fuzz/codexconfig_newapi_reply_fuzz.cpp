// Feeds arbitrary bodies to the reading of the NewAPI relay's replies (its
// public status and its model list). Reading never throws; the status keeps
// only fields of the right type; the model list has no more ids than the body has bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codexconfig/newapi_reply.hpp"
#include "fuzz_require.hpp"

using cxa::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto json = cxa::codexconfig::newapi_reply_json(body);
  if (!json) {
    require(json.error().code() == "network_error");
    return 0;
  }
  cxa::codexconfig::NewApiStatus status;
  cxa::codexconfig::read_status_fields(*json, status);
  const std::string answer = cxa::Json(status).dump();
  require(!answer.empty());
  const auto ids = cxa::codexconfig::model_ids(*json);
  require(ids.size() <= size);
  for (const std::string& id : ids) (void)cxa::codexconfig::is_acceptable_model_name(id);
  return 0;
}
