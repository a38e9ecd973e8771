#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_exchange.hpp"

namespace cxa::dev {

// Fans events out to the open event streams. Publishers may be on any
// thread; each stream queues what it is sent on its own connection, which
// drops a reader that falls too far behind.
class EventHub {
 public:
  // A stream that receives every message published from now on.
  void add(std::shared_ptr<EventStream> stream);

  void publish(const std::string& message);

  // Ends every stream; streams added later end at once.
  void close();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  bool closed_ = false;
};

}  // namespace cxa::dev
