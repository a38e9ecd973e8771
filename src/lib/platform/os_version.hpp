#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "platform/platform_config.hpp"

namespace cxa::platform {

// Shown when the system does not tell its version.
inline constexpr std::string_view kUnknownOsVersion = "版本未知";

// How long "sw_vers" may run before it is killed.
inline constexpr std::chrono::seconds kOsVersionTimeout{10};

// The version text of an os-release(5) file's content: PRETTY_NAME (which
// names the distribution as well as its version), else VERSION_ID; none when
// neither holds text.
std::optional<std::string> os_release_version(std::string_view content);

// The operating system's version as display text; kUnknownOsVersion when it
// cannot be told. macOS: "sw_vers -productVersion". Elsewhere: the first
// readable of `os_release_files` (by default /etc/os-release, then
// /usr/lib/os-release). Never fails. sw_vers is awaited on the calling
// coroutine's loop; the small os-release file is read in place.
Task<std::string> os_version(const PlatformConfig& platform);
std::string os_version_from_files(std::initializer_list<std::filesystem::path> os_release_files);

}  // namespace cxa::platform
