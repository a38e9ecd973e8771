/*
 * Tests containment by walking two paths component by component; resolved_within canonicalises
 * both first, so both must exist for it to say yes.
 */
#include "system/path_inside.hpp"

#include <iterator>
#include <system_error>

namespace cxa::system {

bool lies_within(const std::filesystem::path& dir, const std::filesystem::path& path, Inside how) {
  auto dir_part = dir.begin();
  auto path_part = path.begin();
  // Each component of `dir` must match in turn: with dir /a/b, path /a/bc fails at bc and /a fails
  // by running out.
  for (; dir_part != dir.end(); ++dir_part, ++path_part) {
    // A trailing separator shows up as one last empty component.
    if (dir_part->empty() && std::next(dir_part) == dir.end()) break;
    if (path_part == path.end() || *dir_part != *path_part) return false;
  }
  // What is left of `path` decides: nothing, or the empty part of a trailing separator, means the
  // folder itself.
  const bool same = path_part == path.end() || path_part->empty();
  return !same || how == Inside::or_is_same;
}

Result<std::filesystem::path> resolve_existing(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return fail(AppError::file(error, path.string()));
  return resolved;
}

bool resolved_within(const std::filesystem::path& dir, const std::filesystem::path& path,
                     Inside how) {
  const auto resolved_dir = resolve_existing(dir);
  const auto resolved_path = resolve_existing(path);
  return resolved_dir && resolved_path && lies_within(*resolved_dir, *resolved_path, how);
}

}  // namespace cxa::system
