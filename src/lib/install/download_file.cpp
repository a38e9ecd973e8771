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
  return DownloadFile(system::UniqueFd(fd), path);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

Result<void> DownloadFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) CXA_TRY(flush());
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
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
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
    fd_.reset();
    return flushed;
  }
  if (::fsync(fd_.get()) != 0) {
    const int error = errno;
    fd_.reset();
    return fail(AppError::file_from_errno(error, path_.string()));
  }
  if (fd_.close() != 0 && errno != EINTR) {
    return fail(AppError::file_from_errno(errno, path_.string()));
  }
  return {};
}

}  // namespace cxa::install
