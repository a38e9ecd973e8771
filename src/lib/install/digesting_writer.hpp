#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "install/download_file.hpp"
#include "install/sha256.hpp"

namespace cxa::install {

// Writes a download into its temporary file and feeds the SHA-256 digest,
// both in the order the bytes were appended. It waits for the disk and the
// digest in the calling thread: the download hands it batches of about
// kBlockSize bytes on the worker pool, never on the event loop.
class DigestingWriter {
 public:
  static constexpr std::size_t kBlockSize = DownloadFile::kBufferSize;

  // Creates (truncates) the file.
  static Result<std::unique_ptr<DigestingWriter>> start(const std::filesystem::path& path);

  // Bytes not yet written are dropped (a failed download).
  ~DigestingWriter() = default;
  DigestingWriter(const DigestingWriter&) = delete;
  DigestingWriter& operator=(const DigestingWriter&) = delete;

  // Writes and digests `bytes`; fails with the first write error (and keeps
  // failing with it), so a full disk stops the transfer as soon as it happens.
  Result<void> append(std::string_view bytes);

  // Writes what is left, syncs and closes the file, and answers the digest as
  // 64 lower-case hex digits, or the first error.
  Result<std::string> finish();

 private:
  explicit DigestingWriter(DownloadFile file) : file_(std::move(file)) {}

  DownloadFile file_;
  Sha256 digest_;
  std::optional<AppError> error_;  // the first write error, answered from then on
};

}  // namespace cxa::install
