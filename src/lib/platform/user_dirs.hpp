#pragma once

#include <filesystem>
#include <optional>

#include "platform/platform_config.hpp"

namespace cxa::platform {

// Home directory from $HOME, else the account database.
std::optional<std::filesystem::path> lookup_home_dir();

// The application data directory: on macOS "~/Library/Application Support/
// bond.brelk.codex-installer", elsewhere "$XDG_DATA_HOME/bond.brelk.codex-installer"
// (default "~/.local/share/...").
std::optional<std::filesystem::path> lookup_app_data_dir(Flavor flavor);

}  // namespace cxa::platform
