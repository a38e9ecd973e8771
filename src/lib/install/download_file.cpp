/*
 * Gathers written chunks in memory and hands them to an owned descriptor in large writes. Bytes
 * reach the file in call order, because write empties the buffer before it sends a large chunk
 * directly. finish comes last: it writes the remainder, syncs and closes.
 */
#include "install/download_file.hpp"

#include <fcntl.h>

#include <utility>

#include "system/file_io.hpp"

namespace cxa::install {

Result<DownloadFile> DownloadFile::create(const std::filesystem::path& path) {
  auto fd = CXA_TRY(system::open_fd(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
  return DownloadFile(std::move(fd), path);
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
  // With 1,000,000 bytes held, a 100,000-byte chunk would pass 1,048,576, so the held bytes go out
  // first.
  if (buffer_.size() + bytes.size() > kBufferSize) CXA_TRY(flush());
  if (bytes.size() >= kBufferSize) return system::write_all(fd_.get(), bytes, path_);
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  buffer_.append(bytes);
  return {};
}

Result<void> DownloadFile::flush() {
  const Result<void> written = system::write_all(fd_.get(), buffer_, path_);
  // Cleared after a failure too, so a later flush does not send the same bytes again.
  buffer_.clear();
  return written;
}

Result<void> DownloadFile::finish() {
  if (auto flushed = flush(); !flushed) {
    fd_.reset();
    return flushed;
  }
  if (auto synced = system::full_sync(fd_.get(), path_); !synced) {
    fd_.reset();
    return synced;
  }
  return system::close_fd(fd_, path_);
}

}  // namespace cxa::install
