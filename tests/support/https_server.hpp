#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_ca.hpp"

namespace cxa::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target without its query
  HeaderList headers;  // in the order received, names as sent
  std::string body;

  // The first header named `name` (compared case-insensitively).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// What one route answers. Aggregate: build it with designated initialisers,
//   Reply{.status = 503, .reason = "Relay Busy"}
//   Reply{.body = big, .chunk_size = 4096, .chunk_delay = 20ms}
//   Reply{.body = "abc", .announced_length = 10}      // cut short, then closed
//   Reply{.silent = true}                             // never answers
//   Reply{.announced_length = 4000, .silent_after_head = true}  // head, then nothing
// or with the makers below.
// Every member has a default initialiser, so partial designated
// initialisers compile cleanly under -Wextra.
struct Reply {
  enum class Framing {
    content_length,   // "Content-Length" (announced_length or the body size)
    chunked,          // "Transfer-Encoding: chunked", one chunk per piece
    close_delimited,  // no length at all: the body ends when the server closes
  };

  int status = 200;
  std::string reason{};  // the status line's phrase; empty: a standard one
  HeaderList headers{};
  std::string body{};
  Framing framing = Framing::content_length;
  // Content-Length to announce instead of the body size. When larger than the
  // body, the server sends the body and closes: a body cut short.
  std::optional<std::uint64_t> announced_length{};
  std::chrono::milliseconds delay{0};  // before the head is sent
  bool silent = false;                 // read the request, never answer, hold the connection
  bool silent_after_head = false;      // send the head, then hold the connection without a byte
  std::size_t chunk_size = 0;          // body in pieces of this size (0: at once)
  std::chrono::milliseconds chunk_delay{0};  // pause before each piece after the first
  // When the reply ends the connection: drop it without TLS's close_notify,
  // as a cut cable or a middlebox would, instead of closing cleanly.
  bool cut_without_close_notify = false;

  static Reply text(int status, std::string body);
  static Reply redirect(std::string location, int status = 302);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// An HTTPS/1.1 server on 127.0.0.1 with an ephemeral port, in this process,
// serving a certificate for 127.0.0.1 and localhost (default: test_ca()).
// Routes match the path exactly (query ignored); an unknown path gets 404.
// Connections are kept alive unless the reply closes them. Every request is
// recorded. The destructor stops the server, waking any delayed or silent
// reply, and joins all of its threads.
class HttpsServer {
 public:
  explicit HttpsServer(const TestCa& ca = test_ca());
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void route(std::string path, Reply reply);
  void route(std::string path, Handler handler);
  // `first` → first/1 → … → first/<hops-1> → `last`: `hops` 302 redirects.
  void redirect_chain(const std::string& first, int hops, const std::string& last);

  [[nodiscard]] int port() const;
  [[nodiscard]] std::string base_url() const;  // "https://127.0.0.1:<port>"
  [[nodiscard]] std::string url(std::string_view path) const;

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t request_count() const;
  // Number of connections accepted so far (TLS completed or not).
  [[nodiscard]] std::size_t connection_count() const;
  void clear_requests();

  // Stops accepting, closes every connection and joins the threads. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cxa::test
