#include "system/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <random>
#include <string>
#include <system_error>

#include "core/display_text.hpp"
#include "core/ignore_error.hpp"
#include "system/dir_entry.hpp"
#include "system/file_io.hpp"
#include "system/file_status.hpp"
#include "system/unique_fd.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 64;

AppError invalid_path() { return AppError::user("invalid_path", "目标路径不安全。"); }

// The directory that will hold `path`, or none when `path` names no file
// (empty, or a root such as "/").
std::optional<fs::path> parent_of(const fs::path& path) {
  if (path.empty() || !path.has_filename()) return std::nullopt;
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  return parent;
}

std::string random_suffix() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(6, '\0');
  for (char& c : suffix) c = kAlphabet[pick(device)];
  return suffix;
}

// A temporary file opened for writing; removed on destruction unless it was
// renamed into place.
class TempFile {
 public:
  // A new temporary in `dir` that will become `target`: its errors name
  // `target`, the file the user knows.
  static Result<TempFile> create(const fs::path& dir, const fs::path& target) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      fs::path candidate = dir / (".tmp" + random_suffix());
      auto fd = open_fd(candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd) return TempFile(std::move(candidate), target, std::move(*fd));
      const int error = error_number(fd.error());
      if (error != EEXIST) return fail(AppError::file_from_errno(error, display_path(target)));
    }
    return fail(AppError::file_from_errno(EEXIST, display_path(dir)));
  }

  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)),
        target_(std::move(other.target_)),
        fd_(std::move(other.fd_)),
        owned_(std::exchange(other.owned_, false)) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  ~TempFile() {
    fd_.reset();
    if (owned_) ignore_error(remove_file(path_), "a temporary left behind is swept later");
  }

  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] const fs::path& path() const { return path_; }

  // Sets the mode exactly (the umask may have narrowed it), syncs the data
  // to the device and closes the descriptor.
  Result<void> finish(mode_t mode) {
    if (::fchmod(fd_.get(), mode) != 0) return fail(errno_error(target_));
    CXA_TRY(full_sync(fd_.get(), target_));
    return close_fd(fd_, target_);
  }

  // Renames the finished file over `target`; afterwards it is no longer ours.
  Result<void> rename_over(const fs::path& target) {
    CXA_TRY(rename_file(path_, target));
    owned_ = false;
    return {};
  }

 private:
  TempFile(fs::path path, fs::path target, UniqueFd fd)
      : path_(std::move(path)), target_(std::move(target)), fd_(std::move(fd)), owned_(true) {}

  fs::path path_;
  fs::path target_;
  UniqueFd fd_;
  bool owned_ = false;
};

// A temporary of our own naming pattern: ".tmp" and six letters or digits.
bool is_temporary_name(std::string_view name) {
  if (name.size() != 10 || !name.starts_with(".tmp")) return false;
  return std::ranges::all_of(name.substr(4), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Removes the temporaries that a write killed half-way left in `dir` (they
// may hold a key, mode 0600 or not): regular files of ours, of our naming
// pattern, untouched for longer than any write takes. Links, directories and
// other users' files are left alone; a failure here never fails the write.
void remove_stale_temporaries(const fs::path& dir) {
  constexpr std::time_t kStaleAfterSeconds = std::time_t{10} * 60;
  const std::time_t cutoff = std::time(nullptr) - kStaleAfterSeconds;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const fs::path& candidate = it->path();
    if (!is_temporary_name(candidate.filename().native())) continue;
    const auto info = link_status(candidate);
    if (!info || kind_of(*info) != FileKind::regular || info->st_uid != ::geteuid() ||
        info->st_mtime > cutoff) {
      continue;
    }
    ignore_error(remove_file(candidate), "another writer's clean-up may have taken it first");
  }
}

// Makes a completed rename durable. Some file systems refuse to sync a
// directory; the file itself is already in place, so this is best effort.
void sync_directory(const fs::path& dir) {
  const auto fd = open_fd(dir, O_RDONLY | O_DIRECTORY);
  if (!fd) return;
  ignore_error(full_sync(fd->get(), dir), "the new file is complete either way");
}

// Copies `from` onto `to` through a temporary file beside `to`, keeping the
// permission bits of `from`.
Result<void> copy_replacing(const fs::path& from, const fs::path& to, const fs::path& parent) {
  const UniqueFd source = CXA_TRY(open_fd(from, O_RDONLY));
  const struct stat info = CXA_TRY(descriptor_status(source.get(), from));

  TempFile temp = CXA_TRY(TempFile::create(parent, to));
  CXA_TRY(copy_descriptor(source.get(), from, temp.fd(), to));
  CXA_TRY(temp.finish(info.st_mode & 07777));
  CXA_TRY(temp.rename_over(to));
  sync_directory(parent);
  return {};
}

}  // namespace

Result<void> atomic_write(const fs::path& path, std::string_view bytes) {
  const auto parent = parent_of(path);
  if (!parent) return fail(invalid_path());
  CXA_TRY(make_directories(*parent));
  remove_stale_temporaries(*parent);
  TempFile temp = CXA_TRY(TempFile::create(*parent, path));
  CXA_TRY(write_all(temp.fd(), bytes, path));
  CXA_TRY(temp.finish(0600));
  CXA_TRY(temp.rename_over(path));
  sync_directory(*parent);
  return {};
}

Result<fs::path> write_destination(const fs::path& path) {
  const auto link = link_status(path);
  if (!link) {
    if (error_number(link.error()) == ENOENT) return path;
    return fail(link.error());
  }
  if (kind_of(*link) != FileKind::symlink) return path;
  const auto target = file_status(path);
  const bool usable =
      target && kind_of(*target) == FileKind::regular && target->st_uid == ::geteuid();
  if (!usable) {
    return fail(AppError::user("link_target_unsafe",
                               "“" + display_path(path) +
                                   "”是符号链接，但它指向的不是你自己的普通文件（可能是文件夹、"
                                   "设备、其他用户的文件或已不存在的文件），已停止写入。"));
  }
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return fail(AppError::file(error, display_path(path)));
  return resolved;
}

Result<void> atomic_move(const fs::path& from, const fs::path& to) {
  const auto parent = parent_of(to);
  if (!parent) return fail(invalid_path());
  CXA_TRY(make_directories(*parent));
  if (rename_file(from, to)) {
    sync_directory(*parent);
    return {};
  }
  // Different volumes (or any other refusal): copy, then remove the source.
  CXA_TRY(copy_replacing(from, to, *parent));
  return remove_file(from);
}

Result<void> tighten_user_permissions(const fs::path& path) {
  CXA_TRY(file_status(path));
  if (::chmod(path.c_str(), 0600) != 0) return fail(errno_error(path));
  return {};
}

}  // namespace cxa::system
