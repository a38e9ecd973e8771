#pragma once

// The calls that add, take away or move one name in a folder: mkdir(2),
// mkdtemp(3), unlink(2) and rename(2), each once. A failure is a File error
// naming the path, its errno kept (error_number reads it back).

#include <sys/types.h>

#include <filesystem>

#include "core/result.hpp"

namespace cxa::system {

// mkdir(2): one new folder with the permission bits `mode` (less the umask).
// Its parent must exist; an existing name of any kind is EEXIST.
Result<void> make_directory(const std::filesystem::path& dir, mode_t mode);

// mkdtemp(3): a new private folder named `pattern` with its trailing
// "XXXXXX" made unique.
Result<std::filesystem::path> make_temporary_directory(const std::filesystem::path& pattern);

// unlink(2): removes the name `path`; a link goes, what it leads to stays.
Result<void> remove_file(const std::filesystem::path& path);

// rename(2): `from` takes the name `to`, replacing what had it. A failure
// names `to`, the file the caller is making.
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace cxa::system
