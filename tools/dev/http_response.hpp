#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cxa::dev {

// A response as the handlers build it. Content-Length and Connection are
// the server's to add; bodies go out byte for byte, never compressed.
struct Response {
  int status = 200;
  std::string content_type;  // none when empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A short plain-text response.
Response text_response(int status, std::string text);

// The status line and header lines, blank line included. `keep_alive` false
// adds "Connection: close"; `with_length` false leaves Content-Length out,
// for a body that runs until the connection closes.
std::string response_head(const Response& response, bool keep_alive, bool with_length = true);

}  // namespace cxa::dev
