#include "shell/gtk/build_tree.hpp"

#include <filesystem>
#include <system_error>

namespace cxa::shell {

bool running_from_build_tree() {
#ifdef CXA_BUILD_BIN_DIR
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return false;
  const std::filesystem::path bin = std::filesystem::canonical(CXA_BUILD_BIN_DIR, error);
  if (error) return false;
  return self.parent_path() == bin;
#else
  return false;
#endif
}

}  // namespace cxa::shell
