#include "proxy/commands.hpp"

namespace cxa::proxy {
namespace {
AppError not_built() { return AppError::user("not_implemented", "功能尚未完成。"); }
}  // namespace

Result<Json> read_env_proxy_config(Context& /*ctx*/) { return fail(not_built()); }
Result<Json> write_env_proxy_config(Context& /*ctx*/, bool /*enabled*/, std::uint16_t /*port*/) { return fail(not_built()); }

}  // namespace cxa::proxy
