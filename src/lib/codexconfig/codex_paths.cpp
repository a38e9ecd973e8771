/*
 * Builds the paths by joining names onto the home directory: `resolve` takes the directory from
 * `codex_dir` and passes it to `under`.
 */
#include "codexconfig/codex_paths.hpp"

namespace cxa::codexconfig {

Result<std::filesystem::path> codex_dir(const Context& ctx) {
  const auto home = user_home(ctx);
  // An empty home would give the relative path ".codex", which depends on the working directory.
  if (!home || home->empty()) {
    return fail(AppError::user("home_dir_missing", "无法读取当前用户主目录。"));
  }
  return *home / ".codex";
}

CodexPaths CodexPaths::under(const std::filesystem::path& dir) {
  return CodexPaths{
      .codex_dir = dir,
      .config_path = dir / "config.toml",
      .models_path = dir / "models.json",
      .env_path = dir / ".env",
      .backups_dir = dir / "backups",
  };
}

Result<CodexPaths> CodexPaths::resolve(const Context& ctx) {
  // Qualified because the plain name would find the data member here.
  return under(CXA_TRY(::cxa::codexconfig::codex_dir(ctx)));
}

}  // namespace cxa::codexconfig
