#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "platform/platform_config.hpp"

namespace cxa::platform {

// Where a Codex executable was found and what it said to "--version".
struct CodexDetection {
  std::optional<std::string> path;
  std::optional<std::string> version;

  [[nodiscard]] bool found() const { return path.has_value(); }
  bool operator==(const CodexDetection&) const = default;
};

// How long the login shell and "codex --version" may each run before they
// are killed, so that a hanging profile or executable cannot hold a worker.
inline constexpr std::chrono::seconds kDetectionTimeout{10};

// Looks for a Codex executable in the known install places (some under
// `home`, the user's home directory when known), then asks the user's login
// shell, then runs what it found with "--version". Never fails;
// looks afresh on every call. A child killed at `bound` counts as having
// told nothing. The children are awaited on the calling coroutine's loop.
Task<CodexDetection> detect_codex(const PlatformConfig& config,
                                  std::optional<std::filesystem::path> home,
                                  std::chrono::milliseconds bound = kDetectionTimeout);

// Whether the FlClash application is installed (a look at the disk, no
// child process; `home` as for detect_codex). Never fails.
bool detect_flclash(const PlatformConfig& config, const std::optional<std::filesystem::path>& home);

}  // namespace cxa::platform
