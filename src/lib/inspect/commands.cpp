#include "inspect/commands.hpp"

namespace cxa::inspect {
namespace {
AppError not_built() { return AppError::user("not_implemented", "功能尚未完成。"); }
}  // namespace

Result<Json> get_system_status(Context& /*ctx*/) { return fail(not_built()); }

}  // namespace cxa::inspect
