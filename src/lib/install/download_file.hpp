#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "system/unique_fd.hpp"

namespace cxa::install {

// The temporary file a download is written into. Opening truncates an
// earlier file of that name; a symbolic link in its place is refused rather
// than followed, so no byte ever lands outside the installers directory.
// Small network chunks are gathered into one buffer of kBufferSize bytes
// before they are written, to spare a system call per chunk.
class DownloadFile {
 public:
  static Result<DownloadFile> create(const std::filesystem::path& path);

  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&& other) noexcept;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile() = default;

  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  // Takes the whole chunk; fails when the disk refuses buffered bytes.
  Result<void> write(std::string_view bytes);
  // Flushes data and metadata to disk and closes the file.
  Result<void> finish();

 private:
  DownloadFile(system::UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  Result<void> flush();

  system::UniqueFd fd_;
  std::filesystem::path path_;
  std::string buffer_;
};

}  // namespace cxa::install
