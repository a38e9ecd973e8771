#pragma once

// The first line, or the first bytes, of a file that may be large (a log,
// a session record), read without reading the rest.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace cxa::system {

// The bytes of `path` before its first newline (or before its end, when it
// has none). Opened without following a link in the last component and
// without ever waiting on it; anything but a regular file is
// not_regular_file. None when no line ends within `max_bytes`.
Result<std::optional<std::string>> read_first_line(const std::filesystem::path& path,
                                                   std::size_t max_bytes);

// Up to `max_bytes` from the start of `path`, opened as read_first_line
// opens it.
Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace cxa::system
