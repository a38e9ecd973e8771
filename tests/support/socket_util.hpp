#pragma once

#include <string>
#include <string_view>

namespace cxa::test {

// Small POSIX socket helpers shared by the in-process servers.

// A listening TCP socket on 127.0.0.1 with an ephemeral port; throws on failure.
int listen_on_loopback(int& port);

// Connects to 127.0.0.1:`port` (or `host`:`port` for a numeric IPv4 host);
// -1 on failure.
int connect_to(const std::string& host, int port);

// Writes all of `data` (no SIGPIPE); false when the peer is gone.
bool send_all(int fd, std::string_view data);

// Ignores SIGPIPE for the test process, once: servers and pipes write to
// peers that may have gone away.
void ignore_sigpipe();

// A pipe whose read end becomes readable once notify() is called; lets a
// poll() loop wake up to stop.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  [[nodiscard]] int read_fd() const { return fds_[0]; }
  void notify();

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace cxa::test
