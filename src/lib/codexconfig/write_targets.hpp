#pragma once

// Where a change of the Codex home writes. config.toml, models.json and .env
// are often links into a dotfiles folder: a write replaces the file the link
// leads to and keeps the link, and the answer says so.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cxa::codexconfig {

struct LinkedFile {
  std::filesystem::path link;    // the path in the Codex home
  std::filesystem::path target;  // the file written instead
};

// The files among `files` that are links, each with the file a write
// replaces. A link to anything but the user's own regular file is
// link_target_unsafe: checked before anything, the backup included, is
// written.
Result<std::vector<LinkedFile>> linked_write_targets(
    const std::vector<std::filesystem::path>& files);

// The sentence the answer adds for those links ("config.toml 是符号链接，已写入
// 它指向的文件：…。"); empty when there are none.
std::string linked_files_note(const std::vector<LinkedFile>& linked);

}  // namespace cxa::codexconfig
