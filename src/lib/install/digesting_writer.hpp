#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "install/download_file.hpp"
#include "install/sha256.hpp"

namespace cxa::install {

// Writes a download into its temporary file and feeds the SHA-256 digest on
// a thread of its own, so the thread that reads from the network never waits
// for the disk or the digest. Bytes travel in blocks of kBlockSize; at most
// kMaxBlocks are in flight, so memory stays bounded whatever the file size.
// Blocks are written and digested strictly in the order they were appended.
class DigestingWriter {
 public:
  static constexpr std::size_t kBlockSize = DownloadFile::kBufferSize;
  static constexpr std::size_t kMaxBlocks = 4;

  // Creates (truncates) the file and starts the writing thread.
  static Result<std::unique_ptr<DigestingWriter>> start(const std::filesystem::path& path);

  // Stops the thread; bytes not yet written are dropped (a failed download).
  ~DigestingWriter();
  DigestingWriter(const DigestingWriter&) = delete;
  DigestingWriter& operator=(const DigestingWriter&) = delete;

  // Takes a copy of `bytes`. Fails with the first write error the writing
  // thread met, so a full disk stops the transfer soon after it happens.
  Result<void> append(std::string_view bytes);

  // Writes what is left, syncs and closes the file, and answers the digest as
  // 64 lower-case hex digits, or the first error.
  Result<std::string> finish();

 private:
  explicit DigestingWriter(DownloadFile file);
  void run();
  Result<void> hand_over(std::string block);
  std::string take_free_block();

  DownloadFile file_;
  Sha256 digest_;
  std::string current_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;    // appended, waiting to be written
  std::vector<std::string> spare_;  // written, ready for reuse
  std::size_t blocks_ = 1;          // blocks allocated so far (current_ is one)
  std::optional<AppError> error_;
  bool closing_ = false;   // no more blocks will come
  bool stopping_ = false;  // abandon the rest
  bool drained_ = false;   // the thread wrote everything it was given
  std::thread thread_;
};

}  // namespace cxa::install
