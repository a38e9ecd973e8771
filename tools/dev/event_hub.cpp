#include "event_hub.hpp"

namespace cxa::dev {

void EventHub::add(std::shared_ptr<EventStream> stream) {
  const std::lock_guard lock(mutex_);
  if (closed_) {
    stream->end();
    return;
  }
  // Streams whose connection has gone are let go of here and on publish.
  std::erase_if(streams_, [](const auto& open) { return !open->is_open(); });
  streams_.push_back(std::move(stream));
}

void EventHub::publish(const std::string& message) {
  const std::lock_guard lock(mutex_);
  std::erase_if(streams_, [&message](const auto& stream) { return !stream->push(message); });
}

void EventHub::close() {
  std::vector<std::shared_ptr<EventStream>> ending;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    ending.swap(streams_);
  }
  for (const auto& stream : ending) stream->end();
}

}  // namespace cxa::dev
