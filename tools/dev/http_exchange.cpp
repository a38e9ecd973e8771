#include "http_exchange.hpp"

#include <asio/dispatch.hpp>
#include <asio/post.hpp>

#include "http_connection.hpp"

namespace cxa::dev {

bool EventStream::push(std::string message) {
  if (!open_.load()) return false;
  asio::post(*io_, [connection = connection_, message = std::move(message)]() mutable {
    if (const auto alive = connection.lock()) alive->push_to_stream(std::move(message));
  });
  return true;
}

void EventStream::end() {
  open_.store(false);
  asio::post(*io_, [connection = connection_] {
    if (const auto alive = connection.lock()) alive->close();
  });
}

void Reply::send(Response response) const {
  asio::post(*io_, [connection = connection_, response = std::move(response)] {
    if (const auto alive = connection.lock()) alive->respond(response);
  });
}

std::shared_ptr<EventStream> Reply::open_stream(Response head, std::string heartbeat) const {
  auto stream = std::make_shared<EventStream>(connection_, io_);
  // At once when called on the server's thread (a handler opening its
  // stream): a push from another thread must never run before the stream is
  // open, or its message would be dropped on a stream that looks open.
  asio::dispatch(*io_, [connection = connection_, stream, head = std::move(head),
                        heartbeat = std::move(heartbeat)]() mutable {
    const auto alive = connection.lock();
    if (alive) {
      alive->open_stream(head, std::move(heartbeat), stream);
    } else {
      stream->mark_closed();
    }
  });
  return stream;
}

}  // namespace cxa::dev
