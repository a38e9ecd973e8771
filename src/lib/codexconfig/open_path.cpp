#include "codexconfig/open_path.hpp"

#include <vector>

#include "codexconfig/commands.hpp"
#include "platform/opener.hpp"
#include "system/file_status.hpp"
#include "system/path_inside.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;

// The components that matter: the root, then every name except "." and the
// empty ones that repeated or trailing separators leave.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    parts.push_back(text);
  }
  return parts;
}

bool names_regular_file(const fs::path& path) {
  return system::file_kind(path) == system::FileKind::regular;
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

bool is_openable_path(const CodexPaths& paths, const fs::path& path) {
  return same_path(path, paths.config_path) || same_path(path, paths.models_path) ||
         same_path(path, paths.codex_dir);
}

Task<Result<void>> open_path(Context& ctx, const std::string& text) {
  const CodexPaths paths = CXA_CO_TRY(CodexPaths::resolve(ctx));
  const fs::path path(text);
  if (text.empty() || text.find('\0') != std::string::npos || !is_openable_path(paths, path)) {
    co_return fail(AppError::user("path_not_allowed", "只能打开 Codex 配置目录中的文件。"));
  }
  fs::path target = path;
  if (names_regular_file(path)) {
    target = path.parent_path();
    if (target.empty()) target = paths.codex_dir;
  }
  // config.toml or models.json as a link to a folder elsewhere would hand
  // the opener that folder; what is opened must resolve inside the home.
  std::error_code error;
  if (!same_path(target, paths.codex_dir) && fs::exists(fs::symlink_status(target, error)) &&
      !system::resolved_within(paths.codex_dir, target, system::Inside::strictly)) {
    co_return fail(AppError::user("path_not_allowed", "只能打开 Codex 配置目录中的文件。"));
  }
  co_return co_await platform::open_with_system(ctx.platform, target.string());
}

}  // namespace cxa::codexconfig
