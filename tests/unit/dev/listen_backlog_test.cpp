#include "listen_backlog.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "system/unique_fd.hpp"

namespace cxa::dev {
namespace {

using system::UniqueFd;

// A listener on 127.0.0.1 with the smallest backlog; never accepts.
UniqueFd small_listener(int& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::listen(fd.get(), 0), 0);
  EXPECT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  port = ntohs(address.sin_port);
  return fd;
}

// How many of `count` connections the kernel completes while nobody
// accepts: with a full accept queue a handshake is not completed at all.
int completed_connections(int port, int count) {
  std::vector<UniqueFd> clients;
  std::vector<pollfd> waits;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  for (int i = 0; i < count; ++i) {
    clients.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(clients.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    waits.push_back(pollfd{.fd = clients.back().get(), .events = POLLOUT, .revents = 0});
  }
  // Loopback handshakes finish at once; the wait only has to outlast a
  // loaded machine; a full queue would not let them finish at all.
  int completed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (completed < count && std::chrono::steady_clock::now() < deadline) {
    ::poll(waits.data(), waits.size(), 50);
    for (pollfd& wait : waits) {
      if ((wait.revents & POLLOUT) != 0) {
        ++completed;
        wait.fd = -1;  // poll skips it from now on
      }
    }
  }
  return completed;
}

TEST(ListenBacklog, ABurstOfConnectionsWaitsInTheWidenedQueue) {
  int port = 0;
  const UniqueFd listener = small_listener(port);
  ASSERT_TRUE(widen_listen_backlog(port));
  EXPECT_EQ(completed_connections(port, 64), 64);
}

TEST(ListenBacklog, NoListenerOnThePortIsReported) {
  int port = 0;
  { const UniqueFd closed = small_listener(port); }
  EXPECT_FALSE(widen_listen_backlog(port));
}

}  // namespace
}  // namespace cxa::dev
