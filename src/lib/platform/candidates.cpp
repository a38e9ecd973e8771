/*
 * Lists the places where the codex program and the FlClash app may be installed, without checking
 * that any of them exists. System locations come first and go through system_path, which can move
 * them under another root; locations below the home directory follow and are used as they are.
 */
#include "platform/candidates.hpp"

namespace cxa::platform {

using platform::Flavor;

std::filesystem::path system_path(const platform::PlatformConfig& platform,
                                  std::string_view absolute) {
  std::filesystem::path path(absolute);
  if (platform.applications_root.empty()) return path;
  // Joining an absolute path would discard the left side, so the leading slash is removed first:
  // /tmp/r and /usr/local/bin/codex give /tmp/r/usr/local/bin/codex.
  return platform.applications_root / path.relative_path();
}

std::vector<std::filesystem::path> codex_candidates(
    const platform::PlatformConfig& platform, const std::optional<std::filesystem::path>& home) {
  std::vector<std::filesystem::path> candidates;
  if (platform.flavor == Flavor::macos) {
    candidates.push_back(
        system_path(platform, "/Applications/ChatGPT.app/Contents/Resources/codex"));
    candidates.push_back(system_path(platform, "/opt/homebrew/bin/codex"));
  }
  candidates.push_back(system_path(platform, "/usr/local/bin/codex"));
  if (home) {
    candidates.push_back(*home / ".local/bin/codex");
    candidates.push_back(*home / ".cargo/bin/codex");
    candidates.push_back(*home / ".npm-global/bin/codex");
  }
  return candidates;
}

std::vector<std::filesystem::path> flclash_candidates(
    const platform::PlatformConfig& platform, const std::optional<std::filesystem::path>& home) {
  std::vector<std::filesystem::path> candidates;
  if (platform.flavor == Flavor::macos) {
    // The two spellings differ in the case of one letter, which matters on a case-sensitive
    // volume.
    candidates.push_back(system_path(platform, "/Applications/FlClash.app"));
    candidates.push_back(system_path(platform, "/Applications/FLClash.app"));
  }
  // Not tied to the flavor, so without a home the list is empty on anything but macOS.
  if (home) {
    candidates.push_back(*home / "Applications/FlClash.app");
    candidates.push_back(*home / "Applications/FLClash.app");
  }
  return candidates;
}

}  // namespace cxa::platform
