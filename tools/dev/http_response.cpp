/*
 * Builds plain-text responses and turns a Response into the head text that precedes its body. The
 * body itself is not appended; it only supplies the length.
 */
#include "http_response.hpp"

#include <string_view>

namespace cxa::dev {
namespace {

// A status without a case here still goes out with its number, but with the phrase "Unknown".
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

}  // namespace

Response text_response(int status, std::string text) {
  return Response{.status = status,
                  .content_type = "text/plain; charset=utf-8",
                  .headers = {},
                  .body = std::move(text)};
}

// Adds lines in a fixed order: type, the response's own headers, length, connection. The headers
// are written as given, without a check for names this function adds itself.
std::string response_head(const Response& response, bool keep_alive, bool with_length) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
  head += reason_phrase(response.status);
  head += "\r\n";
  const auto add = [&head](std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
  };
  if (!response.content_type.empty()) add("Content-Type", response.content_type);
  for (const auto& [name, value] : response.headers) add(name, value);
  // Counts bytes, not characters, and an empty body still gets "Content-Length: 0", which tells a
  // client on a kept connection that nothing follows.
  if (with_length) add("Content-Length", std::to_string(response.body.size()));
  if (!keep_alive) add("Connection", "close");
  head += "\r\n";
  return head;
}

}  // namespace cxa::dev
