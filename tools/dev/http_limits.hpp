#pragma once

#include <chrono>
#include <cstddef>

namespace cxa::dev {

// What one client may take of the server. Every wait has a deadline and
// every buffer a bound, so slow or idle clients cost a little memory each
// and never a thread.
struct HttpLimits {
  // From a head's first byte to its blank line.
  std::chrono::milliseconds head_deadline{std::chrono::seconds(10)};
  // From the end of the head to the body's last byte.
  std::chrono::milliseconds body_deadline{std::chrono::seconds(30)};
  // A kept-alive (or new) connection that sends nothing for this long ends.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(5)};
  // For a response to be taken in full.
  std::chrono::milliseconds write_deadline{std::chrono::seconds(30)};
  // After a refused request: how long the unread body is drained and thrown
  // away, so the client can read the refusal before the connection ends.
  std::chrono::milliseconds linger{std::chrono::seconds(2)};
  std::size_t max_head_bytes = std::size_t{16} << 10;
  std::size_t max_body_bytes = std::size_t{1} << 20;
  // Open connections; past it the longest-idle one is closed to make room,
  // else the one that has been sending its head the longest, or the new one
  // when every connection is busy with a request or a stream.
  std::size_t max_connections = 256;
  // Messages waiting for a slow event-stream reader; past it the stream is
  // dropped.
  std::size_t max_stream_backlog = 256;
  std::size_t max_stream_backlog_bytes = std::size_t{1} << 20;
  // A comment line on a quiet event stream, so nothing between gives up on it.
  std::chrono::milliseconds stream_heartbeat{std::chrono::seconds(15)};
};

}  // namespace cxa::dev
