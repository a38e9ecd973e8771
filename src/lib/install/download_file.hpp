#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace cxa::install {

// The temporary file a download is written into. Opening truncates an
// earlier file of that name; a symbolic link in its place is refused rather
// than followed, so no byte ever lands outside the installers directory.
class DownloadFile {
 public:
  static Result<DownloadFile> create(const std::filesystem::path& path);

  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&& other) noexcept;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile();

  // Writes the whole chunk (a short write is continued; a full disk fails).
  Result<void> write(std::string_view bytes);
  // Flushes data and metadata to disk and closes the file.
  Result<void> finish();

 private:
  DownloadFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  void close_quietly();

  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace cxa::install
