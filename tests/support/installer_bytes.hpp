#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cxa::test {

// Deterministic bytes that pass the download's installer check for a disk
// image (.dmg: the last 512 bytes start with "koly") and a flat package
// (.pkg: the file starts with "xar!") alike. `size` must be at least 512.
std::string installer_bytes(std::size_t size);

// `text` followed by a disk image's 512-byte trailer: a small, readable
// installer body.
std::string disk_image_with(std::string_view text);

}  // namespace cxa::test
