#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cxa::dev {

// Fans events out to the open event streams. Publishers may be on any
// thread; each stream reads its own queue from its connection's thread.
class EventHub {
 public:
  struct Queue {
    std::deque<std::string> messages;
  };
  enum class Next { message, idle, closed };

  // A new stream that receives every message published from now on.
  std::shared_ptr<Queue> subscribe();
  void unsubscribe(const std::shared_ptr<Queue>& queue);

  void publish(const std::string& message);

  // Waits up to `idle_after` for the queue's next message.
  Next next(Queue& queue, std::string& message, std::chrono::milliseconds idle_after);

  // Ends every stream: next() answers `closed` from now on.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Queue>> queues_;
  bool closed_ = false;
};

}  // namespace cxa::dev
