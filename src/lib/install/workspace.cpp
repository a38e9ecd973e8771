/*
 * Works out where installers and logs are kept and creates both directories. install_workspace
 * asks the context for the base directories, workspace_root picks one, and workspace_under derives
 * the two paths from it.
 */
#include "install/workspace.hpp"

#include <system_error>

namespace cxa::install {

std::filesystem::path workspace_root(const std::optional<std::filesystem::path>& app_data_dir,
                                     const std::optional<std::filesystem::path>& home_dir) {
  if (app_data_dir && !app_data_dir->empty()) return *app_data_dir;
  // An empty path counts as missing. A home of /home/u gives /home/u/.codex/installer, with
  // installers and logs below it.
  if (home_dir && !home_dir->empty()) return *home_dir / ".codex" / "installer";
  return "installer";
}

InstallWorkspace workspace_under(const std::filesystem::path& root) {
  return InstallWorkspace{root / "installers", root / "logs"};
}

namespace {

Result<void> make_directory_chain(const std::filesystem::path& dir) {
  std::error_code error;
  // The error_code form reports failure without throwing, and a directory that already exists is
  // no error.
  std::filesystem::create_directories(dir, error);
  if (error) return fail(AppError::file(error, dir.string()));
  return {};
}

}  // namespace

Result<InstallWorkspace> install_workspace(const Context& ctx) {
  const auto app_data = ctx.app_data_dir ? ctx.app_data_dir() : std::nullopt;
  // The home directory is only asked for when the data directory is unknown.
  std::optional<std::filesystem::path> home;
  if (!app_data && ctx.home_dir) home = ctx.home_dir();
  InstallWorkspace workspace = workspace_under(workspace_root(app_data, home));
  CXA_TRY(make_directory_chain(workspace.installers_dir));
  CXA_TRY(make_directory_chain(workspace.logs_dir));
  return workspace;
}

}  // namespace cxa::install
