#include "event_hub.hpp"

#include <algorithm>

namespace cxa::dev {

std::shared_ptr<EventHub::Queue> EventHub::subscribe() {
  auto queue = std::make_shared<Queue>();
  const std::lock_guard lock(mutex_);
  queues_.push_back(queue);
  return queue;
}

void EventHub::unsubscribe(const std::shared_ptr<Queue>& queue) {
  const std::lock_guard lock(mutex_);
  std::erase(queues_, queue);
}

void EventHub::publish(const std::string& message) {
  {
    const std::lock_guard lock(mutex_);
    for (const auto& queue : queues_) queue->messages.push_back(message);
  }
  changed_.notify_all();
}

EventHub::Next EventHub::next(Queue& queue, std::string& message,
                              std::chrono::milliseconds idle_after) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, idle_after, [&] { return closed_ || !queue.messages.empty(); });
  if (closed_) return Next::closed;
  if (queue.messages.empty()) return Next::idle;
  message = std::move(queue.messages.front());
  queue.messages.pop_front();
  return Next::message;
}

void EventHub::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace cxa::dev
