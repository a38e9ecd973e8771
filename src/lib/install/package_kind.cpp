/*
 * Decides from the bytes at both ends of a file whether its content fits the installer type its
 * name claims. check_package_kind opens the file once, reads head and tail through that descriptor
 * and passes them to fits_package_kind, which picks the test from kKinds by extension. The tests
 * see the two buffers alone and share no state.
 */
#include "install/package_kind.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "system/file_io.hpp"
#include "system/file_status.hpp"
#include "system/unique_fd.hpp"

namespace cxa::install {
namespace {

constexpr std::size_t kDiskImageTrailerBytes = 512;
constexpr std::size_t kZipEndRecordBytes = 22;

bool disk_image(std::string_view /*head*/, std::string_view tail) {
  return tail.size() >= kDiskImageTrailerBytes &&
         tail.substr(tail.size() - kDiskImageTrailerBytes).starts_with("koly");
}

// Position 0 ends the search, because at - 1 would wrap round to npos and start again from the
// end.
bool zip_archive(std::string_view /*head*/, std::string_view tail) {
  // Newest record first: a comment may itself hold the signature bytes.
  for (std::size_t at = tail.rfind("PK\x05\x06"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : tail.rfind("PK\x05\x06", at - 1)) {
    // With 22 bytes left after the signature start, the two length bytes read below stay inside
    // the buffer.
    if (tail.size() - at < kZipEndRecordBytes) continue;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(tail[at + i]); };
    // The length is little-endian: bytes 02 01 give 2 + 256 = 258, so that record must start 280
    // bytes before the end.
    const std::size_t comment = byte(20) | (std::size_t{byte(21)} << 8);
    if (at + kZipEndRecordBytes + comment == tail.size()) return true;
  }
  return false;
}

bool flat_package(std::string_view head, std::string_view /*tail*/) {
  return head.starts_with("xar!");
}

struct PackageKind {
  std::string_view extension;
  bool (*fits)(std::string_view head, std::string_view tail);
};

constexpr std::array kKinds = {
    PackageKind{".dmg", &disk_image},
    PackageKind{".zip", &zip_archive},
    PackageKind{".pkg", &flat_package},
};

// Only `text` is lowered, so `suffix` must be lower case already, as the kKinds extensions are.
bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::ranges::equal(text.substr(text.size() - suffix.size()), suffix, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

bool fits_package_kind(std::string_view file_name, std::string_view head, std::string_view tail) {
  for (const PackageKind& kind : kKinds) {
    if (ends_with_ascii_nocase(file_name, kind.extension)) return kind.fits(head, tail);
  }
  return true;
}

Result<void> check_package_kind(const std::filesystem::path& file, std::string_view file_name,
                                std::string_view display_name) {
  const system::UniqueFd fd = CXA_TRY(system::open_fd(file, O_RDONLY | O_NOFOLLOW));
  const struct stat info = CXA_TRY(system::descriptor_status(fd.get(), file));
  const auto size = static_cast<std::size_t>(info.st_size);
  // The smaller value keeps size - tail_size from wrapping: a 100-byte file gives a 100-byte tail
  // at offset 0.
  const std::size_t tail_size = std::min(size, kPackageTailBytes);
  const std::string head =
      CXA_TRY(system::read_at(fd.get(), 0, std::min<std::size_t>(size, 4), file));
  const std::string tail =
      CXA_TRY(system::read_at(fd.get(), static_cast<off_t>(size - tail_size), tail_size, file));
  if (!fits_package_kind(file_name, head, tail)) {
    return fail(
        AppError::user("download_not_installer", "下载的文件不是有效的安装包。", display_name));
  }
  return {};
}

}  // namespace cxa::install
