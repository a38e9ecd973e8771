#include "system/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "core/display_text.hpp"
#include "system/file_io.hpp"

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

Result<void> create_parent(const fs::path& parent) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(AppError::file(ec, display_path(parent)));
  return {};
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
  static Result<TempFile> create(const fs::path& dir) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      fs::path candidate = dir / (".tmp" + random_suffix());
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) return TempFile(std::move(candidate), fd);
      if (errno != EEXIST) return fail(AppError::file_from_errno(errno, display_path(candidate)));
    }
    return fail(AppError::file_from_errno(EEXIST, display_path(dir)));
  }

  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)),
        fd_(std::exchange(other.fd_, -1)),
        owned_(std::exchange(other.owned_, false)) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (owned_) ::unlink(path_.c_str());
  }

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const fs::path& path() const { return path_; }

  // Sets the mode exactly (the umask may have narrowed it), syncs the data
  // to the device and closes the descriptor.
  Result<void> finish(mode_t mode) {
    if (::fchmod(fd_, mode) != 0)
      return fail(AppError::file_from_errno(errno, display_path(path_)));
    CXA_TRY_VOID(full_sync(fd_, path_));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(AppError::file_from_errno(errno, display_path(path_)));
    return {};
  }

  // Renames the finished file over `target`; afterwards it is no longer ours.
  Result<void> rename_over(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return fail(AppError::file_from_errno(errno, display_path(target)));
    }
    owned_ = false;
    return {};
  }

 private:
  TempFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd), owned_(true) {}

  fs::path path_;
  int fd_ = -1;
  bool owned_ = false;
};

// Makes a completed rename durable. Some file systems refuse to sync a
// directory; the file itself is already in place, so this is best effort.
void sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (!full_sync(fd, dir)) {
    // Nothing to undo: the new file is complete either way.
  }
  ::close(fd);
}

// Copies `from` onto `to` through a temporary file beside `to`, keeping the
// permission bits of `from`.
Result<void> copy_replacing(const fs::path& from, const fs::path& to, const fs::path& parent) {
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return fail(AppError::file_from_errno(errno, display_path(from)));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  };
  const Closer close_source{source};
  struct stat info {};
  if (::fstat(source, &info) != 0)
    return fail(AppError::file_from_errno(errno, display_path(from)));

  TempFile temp = CXA_TRY(TempFile::create(parent));
  CXA_TRY_VOID(copy_descriptor(source, from, temp.fd(), temp.path()));
  CXA_TRY_VOID(temp.finish(info.st_mode & 07777));
  CXA_TRY_VOID(temp.rename_over(to));
  sync_directory(parent);
  return {};
}

}  // namespace

Result<void> atomic_write(const fs::path& path, std::string_view bytes) {
  const auto parent = parent_of(path);
  if (!parent) return fail(invalid_path());
  CXA_TRY_VOID(create_parent(*parent));
  TempFile temp = CXA_TRY(TempFile::create(*parent));
  CXA_TRY_VOID(write_all(temp.fd(), bytes, temp.path()));
  CXA_TRY_VOID(temp.finish(0600));
  CXA_TRY_VOID(temp.rename_over(path));
  sync_directory(*parent);
  return {};
}

Result<void> atomic_move(const fs::path& from, const fs::path& to) {
  const auto parent = parent_of(to);
  if (!parent) return fail(invalid_path());
  CXA_TRY_VOID(create_parent(*parent));
  if (::rename(from.c_str(), to.c_str()) == 0) {
    sync_directory(*parent);
    return {};
  }
  // Different volumes (or any other refusal): copy, then remove the source.
  CXA_TRY_VOID(copy_replacing(from, to, *parent));
  if (::unlink(from.c_str()) != 0)
    return fail(AppError::file_from_errno(errno, display_path(from)));
  return {};
}

Result<void> tighten_user_permissions(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return fail(AppError::file_from_errno(errno, display_path(path)));
  if (::chmod(path.c_str(), 0600) != 0)
    return fail(AppError::file_from_errno(errno, display_path(path)));
  return {};
}

}  // namespace cxa::system
