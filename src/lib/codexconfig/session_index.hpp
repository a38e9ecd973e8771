#pragma once

// What the session count has already read, kept between counts. A rollout
// file's first line never changes once written, so a file whose size and
// modification time are what they were needs no second read: the index
// holds, per file path, those two and what the file said. The heads read for
// the latest sessions (first message, model) are kept the same way.
//
// One index lives as long as the runtime and is bound into the commands that
// count sessions (app/command_table.cpp). Thread-safe: its lock is held to
// copy or swap a pointer or to touch one small map, never across file I/O;
// counts that run at once each publish what they read, and the last one
// stays.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "codexconfig/session_tally.hpp"

namespace cxa::codexconfig {

// What a file looked like when it was read.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // st_mtim, nanoseconds since the epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What one rollout file's first line said: none when it is not a session
// (another record, a line past the bound, a file that could not be read).
struct IndexedFile {
  FileStamp stamp;
  std::optional<SessionMeta> meta;
};

// What the head of a rollout file (the records after the first line, up to
// a byte bound) says about its session.
struct SessionHead {
  std::string first_message;         // the first thing the user typed, as written; "" when none
  std::optional<std::string> model;  // the first turn's model (turn_context)
};

class SessionIndex {
 public:
  // Path -> what it said. Shared and never changed once published.
  using Files = std::unordered_map<std::string, IndexedFile>;

  SessionIndex();

  // The files of the last count (empty before the first).
  [[nodiscard]] std::shared_ptr<const Files> files() const;
  // Replaces them with a later count's.
  void publish(std::shared_ptr<const Files> files);

  // The head kept for `path` when it was read at this stamp.
  [[nodiscard]] std::optional<SessionHead> head(const std::string& path,
                                                const FileStamp& stamp) const;
  void keep_head(const std::string& path, const FileStamp& stamp, SessionHead head);

 private:
  // Heads are read for a few sessions per count; past this many kept, all
  // are dropped and read again when next asked for.
  static constexpr std::size_t kMaxHeads = 512;

  mutable std::mutex mutex_;
  std::shared_ptr<const Files> files_;
  std::unordered_map<std::string, std::pair<FileStamp, SessionHead>> heads_;
};

}  // namespace cxa::codexconfig
