#include "shell/gtk/build_tree.hpp"

#include <filesystem>
#include <system_error>

namespace cxa::shell {

bool running_from_build_tree() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return false;
  // The build writes this marker beside the executables it builds; an
  // installed copy (the package's /usr/bin, `make install`) has none.
  const std::filesystem::path marker = self.parent_path() / kBuildTreeMarker;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(marker, error));
}

}  // namespace cxa::shell
