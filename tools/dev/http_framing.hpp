#pragma once

#include <cstdint>
#include <expected>

#include "http_head.hpp"

namespace cxa::dev {

// How a request's body is delimited and whether the connection stays open
// after its response.
struct BodyFraming {
  std::uint64_t length = 0;  // Content-Length; 0 without one
  bool keep_alive = true;
};

// Bodies are read by Content-Length only. A request with a Transfer-Encoding
// is refused with 411 (send a length instead), one with a length that is not
// a plain decimal number with 400. HTTP/1.1 keeps the connection unless
// "Connection: close" is sent; HTTP/1.0 keeps it only on "keep-alive".
std::expected<BodyFraming, HeadFault> body_framing(const RequestHead& head);

}  // namespace cxa::dev
