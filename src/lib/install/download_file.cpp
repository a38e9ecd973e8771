#include "install/download_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace cxa::install {

Result<DownloadFile> DownloadFile::create(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(AppError::file_from_errno(errno, path.string()));
  return DownloadFile(fd, path);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)) {}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
  if (this != &other) {
    close_quietly();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

DownloadFile::~DownloadFile() { close_quietly(); }

void DownloadFile::close_quietly() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<void> DownloadFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) CXA_TRY_VOID(flush());
  if (bytes.size() >= kBufferSize) return write_through(bytes);
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  buffer_.append(bytes);
  return {};
}

Result<void> DownloadFile::flush() {
  const Result<void> written = write_through(buffer_);
  buffer_.clear();
  return written;
}

Result<void> DownloadFile::write_through(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::file_from_errno(errno, path_.string()));
    }
    if (written == 0) return fail(AppError::file_from_errno(ENOSPC, path_.string()));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> DownloadFile::finish() {
  if (auto flushed = flush(); !flushed) {
    close_quietly();
    return flushed;
  }
  if (::fsync(fd_) != 0) {
    const int error = errno;
    close_quietly();
    return fail(AppError::file_from_errno(error, path_.string()));
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    return fail(AppError::file_from_errno(errno, path_.string()));
  }
  return {};
}

}  // namespace cxa::install
