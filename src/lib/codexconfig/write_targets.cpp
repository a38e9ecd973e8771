/*
 * Compares each path with the place a write to it would land, and words the differences for the
 * user.
 */
#include "codexconfig/write_targets.hpp"

#include "core/display_text.hpp"
#include "system/atomic_file.hpp"

namespace cxa::codexconfig {

Result<std::vector<LinkedFile>> linked_write_targets(
    const std::vector<std::filesystem::path>& files) {
  std::vector<LinkedFile> linked;
  for (const std::filesystem::path& file : files) {
    // The first path that fails ends the call with its error, and the links found so far are
    // dropped.
    std::filesystem::path target = CXA_TRY(system::write_destination(file));
    // Paths compare by their spelling, so an unchanged path means there is nothing to report.
    if (target != file) linked.push_back({.link = file, .target = std::move(target)});
  }
  return linked;
}

std::string linked_files_note(const std::vector<LinkedFile>& linked) {
  std::string note;
  for (const LinkedFile& file : linked) {
    note.append(display_path(file.link.filename()))
        .append(" 是符号链接，已保留链接并写入它指向的文件：")
        .append(display_path(file.target))
        .append("。");
  }
  return note;
}

}  // namespace cxa::codexconfig
