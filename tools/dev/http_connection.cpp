#include "http_connection.hpp"

#include <algorithm>
#include <asio/write.hpp>
#include <cctype>
#include <utility>

#include "http_framing.hpp"

namespace cxa::dev {
namespace {

constexpr std::size_t kReadChunk = 8192;

Response fault_response(const HeadFault& fault) {
  return text_response(fault.status, std::string(fault.message));
}

// "Expect: 100-continue", in any case.
bool asks_to_continue(const RequestHead& head) {
  const std::string* expect = head.field("expect");
  return expect != nullptr &&
         std::ranges::equal(*expect, std::string_view("100-continue"), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket,
                       std::shared_ptr<const ConnectionContext> context)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      context_(std::move(context)),
      read_buffer_(kReadChunk),
      parser_(context_->limits.max_head_bytes),
      idle_since_(std::chrono::steady_clock::now()) {}

void Connection::start() {
  arm(context_->limits.idle_timeout);
  read_more();
}

void Connection::close() {
  if (closed_) return;
  const auto keep = shared_from_this();  // the server lets go of it below
  closed_ = true;
  ++timer_round_;
  timer_.cancel();
  std::error_code ignored;
  socket_.close(ignored);
  if (stream_) stream_->mark_closed();
  stream_queue_.clear();
  if (context_->closed) context_->closed(this);
}

void Connection::read_more() {
  socket_.async_read_some(
      asio::buffer(read_buffer_),
      [self = shared_from_this()](const std::error_code& error, std::size_t size) {
        if (self->closed_) return;
        if (error) {
          self->close();  // the end, a reset or a cancel
          return;
        }
        self->on_bytes({self->read_buffer_.data(), size});
      });
}

void Connection::on_bytes(std::string_view bytes) {
  switch (phase_) {
    case Phase::waiting:
    case Phase::head:
      on_head_bytes(bytes);
      return;
    case Phase::body:
      on_body_bytes(bytes);
      return;
    case Phase::streaming:
    case Phase::lingering:
      read_more();  // read only to notice the end; thrown away
      return;
    case Phase::handling:
    case Phase::writing:
      return;  // nothing is read while a request is answered
  }
}

void Connection::on_head_bytes(std::string_view bytes) {
  const bool started = parser_.started();
  const std::size_t used = parser_.feed(bytes);
  if (!started && parser_.started()) {
    // The deadline covers the whole head from its first byte.
    phase_ = Phase::head;
    head_since_ = std::chrono::steady_clock::now();
    arm(context_->limits.head_deadline);
  }
  switch (parser_.state()) {
    case HeadParser::State::incomplete:
      read_more();
      return;
    case HeadParser::State::failed:
      refuse(fault_response(parser_.fault()));
      return;
    case HeadParser::State::complete:
      pending_.assign(bytes.substr(used));
      on_head();
      return;
  }
}

void Connection::on_head() {
  const RequestHead& head = parser_.head();
  const auto framing = body_framing(head);
  if (!framing) {
    refuse(fault_response(framing.error()));
    return;
  }
  if (auto refusal = context_->handler->screen(head)) {
    refuse(*refusal);
    return;
  }
  const std::size_t max_body = context_->limits.max_body_bytes;
  if (framing->length > max_body) {
    refuse(text_response(
        413, "a request body carries at most " + std::to_string(max_body >> 10) + " KiB"));
    return;
  }
  keep_alive_ = framing->keep_alive;
  body_.clear();
  body_left_ = framing->length;
  phase_ = Phase::body;
  arm(context_->limits.body_deadline);
  if (body_left_ > pending_.size() && asks_to_continue(head)) {
    // The client waits for a word before it sends the body.
    out_ = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                        if (self->closed_) return;
                        if (error) {
                          self->close();
                          return;
                        }
                        self->on_body_bytes(std::exchange(self->pending_, std::string()));
                      });
    return;
  }
  on_body_bytes(std::exchange(pending_, std::string()));
}

void Connection::on_body_bytes(std::string_view bytes) {
  const std::size_t take = std::min<std::uint64_t>(body_left_, bytes.size());
  body_.append(bytes.substr(0, take));
  body_left_ -= take;
  pending_.append(bytes.substr(take));  // the start of the next request
  if (body_left_ > 0) {
    read_more();
    return;
  }
  hand_over();
}

void Connection::hand_over() {
  phase_ = Phase::handling;
  ++timer_round_;  // no deadline while the handler works
  timer_.cancel();
  context_->handler->handle(parser_.head(), std::exchange(body_, std::string()),
                            Reply(weak_from_this(), context_->io));
}

void Connection::respond(const Response& response) {
  if (closed_ || phase_ != Phase::handling) return;
  write_response(response, parser_.head().method == "HEAD");
}

void Connection::refuse(const Response& response) {
  // The rest of the request is never read, so the connection cannot go on.
  keep_alive_ = false;
  write_response(response, false);
}

void Connection::write_response(const Response& response, bool head_only) {
  out_ = response_head(response, keep_alive_);
  if (!head_only) out_ += response.body;
  phase_ = Phase::writing;
  arm(context_->limits.write_deadline);
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](const std::error_code& error, std::size_t) {
                      if (self->closed_) return;
                      if (error) {
                        self->close();
                        return;
                      }
                      self->out_ = std::string();
                      self->after_response();
                    });
}

void Connection::after_response() {
  if (!keep_alive_) {
    linger();
    return;
  }
  parser_.reset();
  phase_ = Phase::waiting;
  idle_since_ = std::chrono::steady_clock::now();
  arm(context_->limits.idle_timeout);
  const std::string next = std::exchange(pending_, std::string());
  if (next.empty()) {
    read_more();
    return;
  }
  on_head_bytes(next);
}

// Closing with unread bytes would reset the connection, and the client
// might lose the answer before reading it; so the sending side is shut and
// whatever still comes is read and dropped for a short while.
void Connection::linger() {
  phase_ = Phase::lingering;
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  arm(context_->limits.linger);
  read_more();
}

void Connection::open_stream(const Response& head, std::string heartbeat,
                             std::shared_ptr<EventStream> stream) {
  if (closed_ || phase_ != Phase::handling) {
    stream->mark_closed();
    return;
  }
  stream_ = std::move(stream);
  heartbeat_ = std::move(heartbeat);
  keep_alive_ = false;
  phase_ = Phase::streaming;
  std::string head_text = response_head(head, false, false);
  stream_queued_bytes_ += head_text.size();
  stream_queue_.push_back(std::move(head_text));
  send_next_stream_message();
  arm(context_->limits.stream_heartbeat);
  read_more();
}

void Connection::push_to_stream(std::string message) {
  if (closed_ || phase_ != Phase::streaming) return;
  const HttpLimits& limits = context_->limits;
  if (stream_queue_.size() >= limits.max_stream_backlog ||
      stream_queued_bytes_ + message.size() > limits.max_stream_backlog_bytes) {
    close();  // the reader is too far behind to catch up
    return;
  }
  stream_queued_bytes_ += message.size();
  stream_queue_.push_back(std::move(message));
  send_next_stream_message();
}

void Connection::send_next_stream_message() {
  if (stream_writing_ || stream_queue_.empty()) return;
  stream_writing_ = true;
  asio::async_write(socket_, asio::buffer(stream_queue_.front()),
                    [self = shared_from_this()](const std::error_code& error, std::size_t) {
                      self->stream_writing_ = false;
                      if (self->closed_) return;
                      if (error) {
                        self->close();
                        return;
                      }
                      self->stream_queued_bytes_ -= self->stream_queue_.front().size();
                      self->stream_queue_.pop_front();
                      self->send_next_stream_message();
                    });
}

void Connection::arm(std::chrono::milliseconds after) {
  const std::uint64_t round = ++timer_round_;
  timer_.expires_after(after);
  timer_.async_wait([self = shared_from_this(), round](const std::error_code& error) {
    if (error || self->closed_ || round != self->timer_round_) return;
    self->on_deadline();
  });
}

void Connection::on_deadline() {
  switch (phase_) {
    case Phase::streaming:
      push_to_stream(heartbeat_);
      if (!closed_) arm(context_->limits.stream_heartbeat);
      return;
    case Phase::handling:
      return;
    case Phase::waiting:
    case Phase::head:
    case Phase::body:
    case Phase::writing:
    case Phase::lingering:
      close();
      return;
  }
}

}  // namespace cxa::dev
