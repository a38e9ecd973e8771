#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace cxa::system {

// Replaces `path` in one step: an exclusive temporary file next to it
// (".tmp" + six random characters, mode 600), full sync, rename, then the
// directory is synced so the rename survives a power cut.
Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` onto `to`, replacing it: a rename, or across volumes a copy
// to a temporary file beside `to`, sync, rename and removal of `from`.
Result<void> atomic_move(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets the permission bits of `path` to 600.
Result<void> tighten_user_permissions(const std::filesystem::path& path);

}  // namespace cxa::system
