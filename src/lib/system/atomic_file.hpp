#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace cxa::system {

// Replaces `path` in one step: an exclusive temporary file next to it
// (".tmp" + six random characters, mode 600), full sync, rename, then the
// directory is synced so the rename survives a power cut. Its errors name
// `path`, never the temporary file.
Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes);

// The file a write of `path` replaces: `path` itself, or, when `path` is a
// symbolic link, the regular file it leads to, which must be the user's own
// (so the link stays and its target is replaced in the target's folder). A
// link to anything else (a folder, a device, another user's file, nothing)
// is link_target_unsafe, naming `path`.
Result<std::filesystem::path> write_destination(const std::filesystem::path& path);

// Moves `from` onto `to`, replacing it: a rename, or across volumes a copy
// to a temporary file beside `to`, sync, rename and removal of `from`.
Result<void> atomic_move(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets the permission bits of `path` to 600.
Result<void> tighten_user_permissions(const std::filesystem::path& path);

}  // namespace cxa::system
