#include "codexconfig/commands.hpp"

namespace cxa::codexconfig {
namespace {
AppError not_built() { return AppError::user("not_implemented", "功能尚未完成。"); }
}  // namespace

Result<Json> read_codex_config(Context& /*ctx*/) { return fail(not_built()); }
Result<Json> write_deepseek_config(Context& /*ctx*/, std::string /*api_key*/) { return fail(not_built()); }
Result<Json> get_newapi_status(Context& /*ctx*/) { return fail(not_built()); }
Result<Json> list_newapi_models(Context& /*ctx*/, std::string /*token*/) { return fail(not_built()); }
Result<Json> write_newapi_config(Context& /*ctx*/, std::string /*token*/, std::string /*model*/) { return fail(not_built()); }
Result<Json> restore_backup(Context& /*ctx*/, std::string /*backup_name*/) { return fail(not_built()); }
Result<void> open_path(Context& /*ctx*/, std::string /*path*/) { return fail(not_built()); }

}  // namespace cxa::codexconfig
