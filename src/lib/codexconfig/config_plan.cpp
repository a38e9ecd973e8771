/*
 * Puts a worked-out plan on disk file by file, and reads the current bytes that a plan is compared
 * with.
 */
#include "codexconfig/config_plan.hpp"

#include "system/atomic_file.hpp"
#include "system/dir_entry.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {

Result<void> commit_plan(const CodexPaths& paths, const ConfigPlan& plan) {
  CXA_TRY(system::make_directories(paths.codex_dir));
  for (const PlannedFile& file : plan.files) {
    if (file.after) {
      // A link to the user's own file stays; the file it leads to is replaced.
      const std::filesystem::path destination = CXA_TRY(system::write_destination(file.path));
      CXA_TRY(system::atomic_write(destination, *file.after));
    } else if (system::metadata_readable(file.path)) {
      // A file that is already gone needs no removal, so it does not stop the plan.
      CXA_TRY(system::remove_file(file.path));
    }
  }
  return {};
}

Result<std::optional<std::string>> read_current_file(const std::filesystem::path& path) {
  // An empty file comes back as an empty string, which stays distinct from none.
  if (!system::metadata_readable(path)) return std::optional<std::string>();
  return std::optional<std::string>(CXA_TRY(system::read_file_bytes(path)));
}

}  // namespace cxa::codexconfig
