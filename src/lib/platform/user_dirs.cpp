/*
 * Finds the user's home and the application's data directory from the environment, with fixed
 * fallbacks; nothing is created or checked on disk.
 */
#include "platform/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/identity.hpp"

namespace cxa::platform {

std::optional<std::filesystem::path> lookup_home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r stores the strings that entry points to in this buffer, so it must stay alive until
  // pw_dir has been copied into the path.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> lookup_app_data_dir(Flavor flavor) {
  const std::string identifier(kAppIdentifier);
  if (flavor == Flavor::macos) {
    auto home = lookup_home_dir();
    if (!home) return std::nullopt;
    return *home / "Library" / "Application Support" / identifier;
  }
  // Only an absolute XDG_DATA_HOME counts; an unset, empty or relative one such as "data" falls
  // through to the home directory.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return std::filesystem::path(data) / identifier;
  }
  auto home = lookup_home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share" / identifier;
}

}  // namespace cxa::platform
