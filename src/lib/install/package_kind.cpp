#include "install/package_kind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

namespace cxa::install {
namespace {

constexpr std::size_t kDiskImageTrailerBytes = 512;
constexpr std::size_t kZipEndRecordBytes = 22;

bool disk_image(std::string_view /*head*/, std::string_view tail) {
  return tail.size() >= kDiskImageTrailerBytes &&
         tail.substr(tail.size() - kDiskImageTrailerBytes).starts_with("koly");
}

bool zip_archive(std::string_view /*head*/, std::string_view tail) {
  // Newest record first: a comment may itself hold the signature bytes.
  for (std::size_t at = tail.rfind("PK\x05\x06"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : tail.rfind("PK\x05\x06", at - 1)) {
    if (tail.size() - at < kZipEndRecordBytes) continue;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(tail[at + i]); };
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

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::ranges::equal(text.substr(text.size() - suffix.size()), suffix, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

Result<std::string> read_at(int fd, off_t offset, std::size_t size, const std::string& context) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(fd, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(AppError::file_from_errno(errno, context));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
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
  const std::string context = file.string();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(AppError::file_from_errno(errno, context));
  struct stat info {};
  Result<void> checked;
  if (::fstat(fd, &info) != 0) {
    checked = fail(AppError::file_from_errno(errno, context));
  } else {
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t tail_size = std::min(size, kPackageTailBytes);
    auto head = read_at(fd, 0, std::min<std::size_t>(size, 4), context);
    auto tail = read_at(fd, static_cast<off_t>(size - tail_size), tail_size, context);
    if (!head) {
      checked = fail(std::move(head).error());
    } else if (!tail) {
      checked = fail(std::move(tail).error());
    } else if (!fits_package_kind(file_name, *head, *tail)) {
      checked = fail(
          AppError::user("download_not_installer", "下载的文件不是有效的安装包。", display_name));
    }
  }
  ::close(fd);
  return checked;
}

}  // namespace cxa::install
