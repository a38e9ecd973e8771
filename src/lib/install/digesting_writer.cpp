#include "install/digesting_writer.hpp"

#include <utility>

namespace cxa::install {

Result<std::unique_ptr<DigestingWriter>> DigestingWriter::start(const std::filesystem::path& path) {
  DownloadFile file = CXA_TRY(DownloadFile::create(path));
  std::unique_ptr<DigestingWriter> writer(new DigestingWriter(std::move(file)));
  writer->thread_ = std::thread([raw = writer.get()] { raw->run(); });
  return writer;
}

DigestingWriter::DigestingWriter(DownloadFile file) : file_(std::move(file)) {
  current_.reserve(kBlockSize);  // the first block in flight
}

DigestingWriter::~DigestingWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DigestingWriter::run() {
  for (;;) {
    std::string block;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !full_.empty() || closing_; });
      if (stopping_ || (full_.empty() && closing_)) {
        drained_ = true;
        changed_.notify_all();
        return;
      }
      block = std::move(full_.front());
      full_.pop_front();
    }
    // Once a write has failed the rest is only taken off the queue.
    bool failed = false;
    {
      const std::lock_guard lock(mutex_);
      failed = error_.has_value();
    }
    if (!failed) {
      if (auto written = file_.write(block); !written) {
        const std::lock_guard lock(mutex_);
        error_ = std::move(written).error();
      } else {
        digest_.update(block);
      }
    }
    block.clear();
    {
      const std::lock_guard lock(mutex_);
      spare_.push_back(std::move(block));
    }
    changed_.notify_all();
  }
}

std::string DigestingWriter::take_free_block() {
  std::unique_lock lock(mutex_);
  if (spare_.empty() && blocks_ < kMaxBlocks) {
    ++blocks_;
    lock.unlock();
    std::string block;
    block.reserve(kBlockSize);
    return block;
  }
  changed_.wait(lock, [&] { return !spare_.empty(); });
  std::string block = std::move(spare_.back());
  spare_.pop_back();
  return block;
}

Result<void> DigestingWriter::hand_over(std::string block) {
  {
    const std::lock_guard lock(mutex_);
    if (error_) return fail(*error_);
    full_.push_back(std::move(block));
  }
  changed_.notify_all();
  return {};
}

Result<void> DigestingWriter::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t room = kBlockSize - current_.size();
    const std::size_t taken = bytes.size() < room ? bytes.size() : room;
    current_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (current_.size() == kBlockSize) {
      CXA_TRY(hand_over(std::exchange(current_, take_free_block())));
    }
  }
  const std::lock_guard lock(mutex_);
  if (error_) return fail(*error_);
  return {};
}

Result<std::string> DigestingWriter::finish() {
  if (!current_.empty()) CXA_TRY(hand_over(std::exchange(current_, std::string())));
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return drained_; });
    if (error_) return fail(*error_);
  }
  thread_.join();
  CXA_TRY(file_.finish());
  return digest_.finish_hex();
}

}  // namespace cxa::install
