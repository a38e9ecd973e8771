#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform_config.hpp"

namespace cxa::platform {

// A fixed absolute path of the machine ("/Applications/...", "/opt/...",
// "/usr/local/..."), looked up under the platform's applications root so
// that tests can stand in a whole fake machine.
std::filesystem::path system_path(const platform::PlatformConfig& platform,
                                  std::string_view absolute);

// Where a Codex executable may be installed, in the order they are tried.
// The home-relative places are left out when the home directory is unknown;
// the macOS-only places ("/Applications", Homebrew's "/opt/homebrew") are
// left out on other systems.
std::vector<std::filesystem::path> codex_candidates(
    const platform::PlatformConfig& platform, const std::optional<std::filesystem::path>& home);

// Where the FlClash application bundle may be, in the order they are tried.
// Only the user's own "Applications" folder on systems other than macOS.
std::vector<std::filesystem::path> flclash_candidates(
    const platform::PlatformConfig& platform, const std::optional<std::filesystem::path>& home);

}  // namespace cxa::platform
