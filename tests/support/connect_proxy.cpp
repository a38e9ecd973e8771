/*
 * Runs a small CONNECT proxy on threads: one acceptor waits on the listening socket and a wake
 * pipe, and each accepted client gets a thread that reads the request head, answers it and, in
 * tunnel mode, relays bytes until either side ends. Sockets in use are registered under a mutex,
 * so the destructor can shut them down and unblock the threads it then joins.
 */
#include "support/connect_proxy.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <thread>

#include "support/socket_util.hpp"

namespace cxa::test {

// `mutex` guards `stopping`, `open_fds` and `targets`, and `tunnels` while the acceptor runs.
// `mode`, `aliases`, `listen_fd` and `port` are set before the acceptor starts and only read
// afterwards.
struct ConnectProxy::Impl {
  Mode mode = Mode::tunnel;
  std::vector<std::pair<std::string, std::string>> aliases;
  int listen_fd = -1;
  int port = 0;
  WakePipe wake;
  std::thread acceptor;
  mutable std::mutex mutex;
  bool stopping = false;
  std::set<int> open_fds;
  std::vector<std::thread> tunnels;
  std::vector<std::string> targets;

  void accept_loop();
  void tunnel(int client);
  // Refuses once stopping has begun, so no socket can join the set after the destructor's shutdown
  // pass and leave its thread blocked. On false the caller still owns `fd` and must close it.
  bool track(int fd) {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    open_fds.insert(fd);
    return true;
  }
  // Erasing and closing under one lock matters: the system may reuse a closed number at once, and
  // the destructor could otherwise shut down an unrelated socket.
  void untrack_and_close(int fd) {
    std::lock_guard lock(mutex);
    open_fds.erase(fd);
    ::close(fd);
  }
};

ConnectProxy::ConnectProxy(Mode mode, std::vector<std::pair<std::string, std::string>> aliases)
    : impl_(std::make_unique<Impl>()) {
  impl_->mode = mode;
  impl_->aliases = std::move(aliases);
  ignore_sigpipe();
  impl_->listen_fd = listen_on_loopback(impl_->port);
  // Started last, since the loop reads the fields set above.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    // Shutdown only wakes the blocked calls; each tunnel thread closes its own sockets.
    for (const int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->wake.notify();
  impl_->acceptor.join();
  ::close(impl_->listen_fd);
  // Joined without the lock, because ending tunnels need it to close their sockets. The acceptor
  // has already been joined, so the list no longer grows.
  for (std::thread& thread : impl_->tunnels) thread.join();
}

int ConnectProxy::port() const { return impl_->port; }

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int ConnectProxy::dead_port() {
  int port = 0;
  ::close(listen_on_loopback(port));
  return port;
}

std::string ConnectProxy::dead_url() { return "http://127.0.0.1:" + std::to_string(dead_port()); }

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

void ConnectProxy::Impl::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake.read_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a stop wins over waiting connections.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!track(fd)) {
      ::close(fd);
      return;
    }
    std::lock_guard lock(mutex);
    tunnels.emplace_back([this, fd] { tunnel(fd); });
  }
}

void ConnectProxy::Impl::tunnel(int client) {
  std::string head;
  char buffer[16384];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return untrack_and_close(client);
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // "CONNECT host:port HTTP/1.1"
  const std::size_t first_space = head.find(' ');
  const std::size_t second_space = head.find(' ', first_space + 1);
  // For "CONNECT a.test:443 HTTP/1.1" the spaces are at 7 and 18, and the target is the 10
  // characters from 8.
  if (head.compare(0, first_space, "CONNECT") != 0 || second_space == std::string::npos) {
    send_all(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    return untrack_and_close(client);
  }
  const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
  {
    std::lock_guard lock(mutex);
    // Recorded before the mode is looked at, so refused targets are listed too.
    targets.push_back(target);
  }
  if (mode == Mode::refuse_tunnel) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return untrack_and_close(client);
  }
  if (mode == Mode::ask_credentials) {
    send_all(client,
             "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
             "realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n");
    return untrack_and_close(client);
  }
  const std::size_t colon = target.rfind(':');
  int target_port = 0;
  std::string host = colon == std::string::npos ? target : target.substr(0, colon);
  if (colon != std::string::npos) {
    std::from_chars(target.data() + colon + 1, target.data() + target.size(), target_port);
  }
  // Runs through the whole list, so a later alias can map the result of an earlier one.
  for (const auto& [alias, address] : aliases) {
    if (host == alias) host = address;
  }
  const int upstream = colon == std::string::npos ? -1 : connect_to(host, target_port);
  // A target without a colon, a failed connection and a proxy that is stopping all end in 502.
  if (upstream < 0 || !track(upstream)) {
    if (upstream >= 0) ::close(upstream);
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return untrack_and_close(client);
  }
  if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
    // Bytes that followed the CONNECT head belong to the tunnel.
    const std::string early = head.substr(head.find("\r\n\r\n") + 4);
    bool open = send_all(upstream, early);
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (open) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2 && open; ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        // `1 - i` is the other side. End of stream or an error on either socket ends both
        // directions, which is also how the destructor's shutdown gets here.
        open = got > 0 &&
               send_all(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got)));
      }
    }
  }
  untrack_and_close(upstream);
  untrack_and_close(client);
}

}  // namespace cxa::test
