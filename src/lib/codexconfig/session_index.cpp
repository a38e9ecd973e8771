/*
 * Keeps two caches under one mutex: an immutable file map that is replaced whole, so a caller
 * reads its snapshot without the lock, and a map of heads that is changed in place and copied out.
 */
#include "codexconfig/session_index.hpp"

#include <utility>

namespace cxa::codexconfig {

SessionIndex::SessionIndex() : files_(std::make_shared<const Files>()) {}

std::shared_ptr<const SessionIndex::Files> SessionIndex::files() const {
  const std::scoped_lock lock(mutex_);
  return files_;
}

void SessionIndex::publish(std::shared_ptr<const Files> files) {
  const std::scoped_lock lock(mutex_);
  // The old map is released after the lock: the last holder frees it.
  std::swap(files_, files);
}

std::optional<SessionHead> SessionIndex::head(const std::string& path,
                                              const FileStamp& stamp) const {
  const std::scoped_lock lock(mutex_);
  const auto found = heads_.find(path);
  if (found == heads_.end() || found->second.first != stamp) return std::nullopt;
  return found->second.second;
}

void SessionIndex::keep_head(const std::string& path, const FileStamp& stamp, SessionHead head) {
  const std::scoped_lock lock(mutex_);
  // At 512 heads a new path empties the map first, while a path already kept is only overwritten,
  // so the size stays within the bound.
  if (heads_.size() >= kMaxHeads && !heads_.contains(path)) heads_.clear();
  heads_.insert_or_assign(path, std::pair{stamp, std::move(head)});
}

}  // namespace cxa::codexconfig
