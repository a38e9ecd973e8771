#pragma once

#include <filesystem>
#include <optional>

#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::install {

// Where downloaded installers and the install logs are kept.
struct InstallWorkspace {
  std::filesystem::path installers_dir;
  std::filesystem::path logs_dir;

  bool operator==(const InstallWorkspace&) const = default;
};

// The workspace root: the application data directory; failing that the Codex
// home plus "installer"; failing that the relative path "installer". Pure.
std::filesystem::path workspace_root(const std::optional<std::filesystem::path>& app_data_dir,
                                     const std::optional<std::filesystem::path>& home_dir);

// The two directories under `root`, without touching the disk.
InstallWorkspace workspace_under(const std::filesystem::path& root);

// Resolves the workspace and creates the installers directory, then the logs
// directory, with all missing parents. Fails with a File error.
Result<InstallWorkspace> install_workspace(const Context& ctx);

}  // namespace cxa::install
