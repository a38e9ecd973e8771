/*
 * Runs a small HTTPS/1.1 server inside the test process, with one accepting thread and a further
 * thread for each connection. A socket goes from accept_loop() to serve() for the TLS handshake,
 * then to serve_requests(), which reads and records a request, finds its handler and passes the
 * reply to answer(), over and over until the connection ends. Routes, recorded requests, open
 * sockets and the stop flag share one mutex, which is not held while a handler runs or a reply is
 * written. stop() sets the flag, wakes waiting threads and joins the acceptor before the
 * connection threads.
 */
#include "support/https_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/socket_util.hpp"

namespace cxa::test {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // tolower() is undefined for negative values, which a plain char can hold, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view default_reason(int status) {
  static const std::map<int, std::string_view> phrases = {
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  const auto it = phrases.find(status);
  // A status outside the table still needs some phrase: 418 gives "418 Status".
  return it == phrases.end() ? std::string_view("Status") : it->second;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// Parses the request line and headers of `head` (without the blank line).
std::optional<RecordedRequest> parse_head(std::string_view head) {
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  // Without a header line line_end is npos, so this takes the whole head and the loop below does
  // not run.
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t first_space = request_line.find(' ');
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  // With no space at all, first_space + 1 wraps to 0 and the second search fails as well, so both
  // cases end here.
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return std::nullopt;
  }
  request.method = std::string(request_line.substr(0, first_space));
  request.target =
      std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  // The target /a?x=1 gives the path /a; without a question mark find() returns npos and the whole
  // target is kept.
  request.path = request.target.substr(0, request.target.find('?'));
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    // On the last line line_end is npos, and substr() cuts the oversized length down to what is
    // left.
    const std::string_view line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    // A line without a colon is skipped; it does not reject the request.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return request;
}

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Reply Reply::text(int status, std::string body) {
  return Reply{
      .status = status, .headers = {{"Content-Type", "text/plain"}}, .body = std::move(body)};
}

Reply Reply::redirect(std::string location, int status) {
  return Reply{.status = status, .headers = {{"Location", std::move(location)}}};
}

// The constructor sets ssl_ctx, listen_fd and port before the acceptor starts, and they are read
// without the lock afterwards. The mutex guards the plain data declared below it, except that
// stop() uses connections unlocked once the acceptor has ended.
struct HttpsServer::Impl {
  std::unique_ptr<SSL_CTX, SslCtxFree> ssl_ctx;
  int listen_fd = -1;
  int port = 0;
  WakePipe wake;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable stopped_cv;
  bool stopping = false;
  std::map<std::string, Handler> routes;
  std::vector<RecordedRequest> requests;
  // Sockets that stop() has to shut down; serve() removes its own before closing it.
  std::set<int> open_fds;
  // Threads of finished connections stay here until stop() joins them.
  std::vector<std::thread> connections;
  std::size_t accepted = 0;

  void accept_loop();
  void serve(int fd);
  void serve_requests(SSL* ssl, int fd);
  // Returns true when the connection may carry another request.
  bool answer(SSL* ssl, int fd, const RecordedRequest& request, const Reply& reply);
  // Waits up to `duration`; false when the server is stopping.
  bool pause(std::chrono::milliseconds duration);
  bool is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

HttpsServer::HttpsServer(const TestCa& ca) : impl_(std::make_unique<Impl>()) {
  // Writing to a client that has hung up can raise SIGPIPE, which by default ends the whole test
  // process.
  ignore_sigpipe();
  impl_->ssl_ctx.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* ctx = impl_->ssl_ctx.get();
  if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, ca.server_cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, ca.server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("HttpsServer: cannot load the server certificate");
  }
  // Lets a blocking SSL_read() carry on past TLS records that hold no application data, so
  // read_more() need not retry.
  SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);
  impl_->listen_fd = listen_on_loopback(impl_->port);
  // Started last, because the thread uses the fields set above. The raw pointer stays valid
  // because the destructor joins the thread before impl_ is released.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

HttpsServer::~HttpsServer() { stop(); }

void HttpsServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (impl_->stopping) return;
    impl_->stopping = true;
    // shutdown() wakes a thread blocked in a read or in poll() but keeps the descriptor number
    // taken; closing is left to serve(), which may still be using it.
    for (const int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->stopped_cv.notify_all();
  impl_->wake.notify();
  // The lock must be free before any join: accept_loop() and serve() both take it on their way
  // out, so joining under it would deadlock.
  impl_->acceptor.join();
  ::close(impl_->listen_fd);
  // No new connection threads start once the acceptor has ended.
  for (std::thread& thread : impl_->connections) thread.join();
  impl_->connections.clear();
}

void HttpsServer::Impl::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake.read_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so a stop wins over a client that is still waiting.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex);
    // stop() may have run between accept and this lock. It has already gone through open_fds, so a
    // socket added now would not be shut down, and joining its thread could wait forever.
    if (stopping) {
      ::close(fd);
      return;
    }
    // Heads and bodies go out in separate writes; without this, delayed
    // acknowledgements would hold each reply back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Counted before the handshake, so a client that rejects the certificate still shows up in
    // connection_count().
    ++accepted;
    open_fds.insert(fd);
    connections.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpsServer::Impl::serve(int fd) {
  SSL* ssl = SSL_new(ssl_ctx.get());
  if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    serve_requests(ssl, fd);
  }
  // SSL_free() accepts null and leaves the socket open, since SSL_set_fd() does not hand over
  // ownership.
  SSL_free(ssl);
  ERR_clear_error();
  // Erase and close share one lock: once closed, the number can be given to a new socket, and
  // stop() must not find the old entry then.
  std::lock_guard lock(mutex);
  open_fds.erase(fd);
  ::close(fd);
}

void HttpsServer::Impl::serve_requests(SSL* ssl, int fd) {
  // Outlives each request, because one read can bring in the start of the next one.
  std::string buffer;
  char chunk[16384];
  const auto read_more = [&]() {
    const int got = SSL_read(ssl, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  };
  for (;;) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      // Limits a head without an end to about 1 MiB (1 << 20 bytes). A false read_more() means the
      // client closed, the read failed or stop() shut the socket down.
      if (buffer.size() > (1u << 20) || !read_more()) return;
    }
    std::optional<RecordedRequest> request =
        parse_head(std::string_view(buffer).substr(0, head_end));
    buffer.erase(0, head_end + 4);
    if (!request) return;

    // A client that sends this header may hold its body back until the interim reply arrives.
    if (const auto expect = request->header("Expect"); expect && iequals(*expect, "100-continue")) {
      const std::string_view go = "HTTP/1.1 100 Continue\r\n\r\n";
      if (SSL_write(ssl, go.data(), static_cast<int>(go.size())) <= 0) return;
    }
    std::size_t body_length = 0;
    if (const auto length = request->header("Content-Length")) {
      // from_chars() leaves the value alone when it finds no number, so a missing or unreadable
      // length means an empty body.
      std::from_chars(length->data(), length->data() + length->size(), body_length);
    }
    while (buffer.size() < body_length) {
      if (!read_more()) return;
    }
    // With a length of 5 and a buffer of helloGET, the body is hello and GET stays for the next
    // round.
    request->body = buffer.substr(0, body_length);
    buffer.erase(0, body_length);

    // The handler is copied so that it runs without the lock and may itself call route() or
    // requests(), which take it. Recording comes before the reply, so a client that has its answer
    // finds its request already listed.
    Handler handler;
    {
      std::lock_guard lock(mutex);
      requests.push_back(*request);
      if (const auto it = routes.find(request->path); it != routes.end()) handler = it->second;
    }
    const Reply reply = handler ? handler(*request) : Reply::text(404, "not found");
    if (!answer(ssl, fd, *request, reply)) return;
  }
}

bool HttpsServer::Impl::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex);
  // wait_for() returns the predicate's value, hence the negation. The predicate also ends the wait
  // at once when the stop came earlier.
  return !stopped_cv.wait_for(lock, duration, [this] { return stopping; });
}

bool HttpsServer::Impl::answer(SSL* ssl, int fd, const RecordedRequest& request,
                               const Reply& reply) {
  // Holds the connection until the client gives up or the server stops
  // (stop() shuts the socket down, which wakes this poll).
  const auto hold = [fd] {
    pollfd waiting{fd, POLLIN | POLLRDHUP, 0};
    while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
    }
    return false;
  };
  // Tested before the delay, so a silent reply ignores it.
  if (reply.silent) return hold();
  if (reply.delay.count() > 0 && !pause(reply.delay)) return false;

  // A HEAD reply carries the same headers, Content-Length included, but no body.
  const bool head_only = request.method == "HEAD";
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " +
      (reply.reason.empty() ? std::string(default_reason(reply.status)) : reply.reason) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  bool keep_open = true;
  switch (reply.framing) {
    case Reply::Framing::content_length: {
      const std::uint64_t announced = reply.announced_length.value_or(reply.body.size());
      head += "Content-Length: " + std::to_string(announced) + "\r\n";
      // With the body abc and 10 announced, the client would wait for seven more bytes on an open
      // connection, so this one has to close.
      if (announced != reply.body.size()) keep_open = false;
      break;
    }
    case Reply::Framing::chunked:
      head += "Transfer-Encoding: chunked\r\n";
      break;
    case Reply::Framing::close_delimited:
      head += "Connection: close\r\n";
      keep_open = false;
      break;
  }
  head += "\r\n";

  const auto write = [ssl](std::string_view data) {
    // SSL_write() has no defined result for zero bytes, so empty data counts as written without a
    // call.
    return data.empty() || SSL_write(ssl, data.data(), static_cast<int>(data.size())) > 0;
  };
  if (!write(head)) return false;
  if (reply.silent_after_head) return hold();
  if (!head_only) {
    std::string_view rest = reply.body;
    // A size of 0 means one piece; used as it is, it would take nothing from rest and loop
    // forever. A 10-byte body with size 4 goes out as 4, 4 and 2.
    const std::size_t piece_size = reply.chunk_size == 0 ? rest.size() : reply.chunk_size;
    bool first = true;
    while (!rest.empty()) {
      if (!first && reply.chunk_delay.count() > 0 && !pause(reply.chunk_delay)) return false;
      first = false;
      const std::string_view piece = rest.substr(0, piece_size);
      rest.remove_prefix(piece.size());
      if (reply.framing == Reply::Framing::chunked) {
        char size_hex[32];
        // Chunk sizes are hexadecimal, so 4096 is sent as 1000. to_chars() adds no terminator, so
        // end marks where the digits stop.
        const auto end = std::to_chars(size_hex, size_hex + sizeof size_hex, piece.size(), 16).ptr;
        if (!write(std::string(size_hex, end) + "\r\n") || !write(piece) || !write("\r\n")) {
          return false;
        }
      } else if (!write(piece)) {
        return false;
      }
    }
    // The zero-size chunk ends the body; an empty chunked body consists of this alone.
    if (reply.framing == Reply::Framing::chunked && !write("0\r\n\r\n")) return false;
  }
  if (!keep_open) {
    // A clean TLS close: the client sees the end of the stream, not an error
    // of the transport, so a short body is judged by its framing alone.
    if (!reply.cut_without_close_notify) SSL_shutdown(ssl);
    ::shutdown(fd, SHUT_WR);
  }
  return keep_open;
}

void HttpsServer::route(std::string path, Reply reply) {
  route(std::move(path),
        Handler([reply = std::move(reply)](const RecordedRequest&) { return reply; }));
}

// Replaces an earlier route for the same path; a request already being answered keeps the handler
// it copied.
void HttpsServer::route(std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[std::move(path)] = std::move(handler);
}

// With /a, 3 and /end this registers /a to /a/1, /a/1 to /a/2 and /a/2 to /end. One hop leads
// straight to last, and zero registers nothing. The route for last itself is up to the caller.
void HttpsServer::redirect_chain(const std::string& first, int hops, const std::string& last) {
  std::string from = first;
  for (int hop = 1; hop <= hops; ++hop) {
    const std::string to = hop == hops ? last : first + "/" + std::to_string(hop);
    route(from, Reply::redirect(to));
    from = to;
  }
}

int HttpsServer::port() const { return impl_->port; }

std::string HttpsServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(impl_->port);
}

std::string HttpsServer::url(std::string_view path) const { return base_url() + std::string(path); }

// Returns a copy, since connection threads may append as soon as the lock is released.
std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t HttpsServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

// Requests sent over one kept-alive connection count once here.
std::size_t HttpsServer::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

// Routes and the connection count stay as they are.
void HttpsServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace cxa::test
