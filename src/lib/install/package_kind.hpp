#pragma once

// What a finished download must look like for the kind of installer its
// file name says it is. A captive portal's HTML page or an error text served
// with status 200 passes every size check; it must not pass this one.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace cxa::install {

// The most bytes from the end of a file that the check looks at: a zip
// archive's end-of-central-directory record (22 bytes) plus its longest
// comment (65,535 bytes).
inline constexpr std::size_t kPackageTailBytes = 22 + 65535;

// Whether the file's first bytes (`head`, at least 4 when the file has them)
// and last bytes (`tail`, up to kPackageTailBytes) fit the kind that
// `file_name`'s extension names (compared without regard to ASCII case):
//   .dmg  a disk image: the last 512 bytes are its trailer, starting "koly";
//   .zip  a zip archive: the end-of-central-directory record "PK\5\6" with
//         its comment running exactly to the end of the file;
//   .pkg  a flat installer package: the file starts with "xar!".
// A name of any other kind has nothing to check and passes.
bool fits_package_kind(std::string_view file_name, std::string_view head, std::string_view tail);

// Reads the first and last bytes of `file` and checks them as above; a file
// that does not fit is `download_not_installer` with `display_name` as
// detail. A file that cannot be read is a file error.
Result<void> check_package_kind(const std::filesystem::path& file, std::string_view file_name,
                                std::string_view display_name);

}  // namespace cxa::install
