#include "listen_backlog.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string_view>

namespace cxa::dev {
namespace {

bool is_listener_on(int fd, int port) {
  int listening = 0;
  socklen_t length = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0) {
    return false;
  }
  sockaddr_in address{};
  socklen_t address_length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_length) != 0) {
    return false;
  }
  return address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
         address.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
}

}  // namespace

bool widen_listen_backlog(int port) {
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (descriptors == nullptr) return false;
  bool widened = false;
  while (const dirent* entry = ::readdir(descriptors)) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() < '0' || name.front() > '9') continue;
    const int fd = std::atoi(entry->d_name);
    // opendir's own descriptor appears in the listing too, so it is skipped.
    if (fd != ::dirfd(descriptors) && is_listener_on(fd, port)) {
      // listen() stands left of || so that it still runs for a further match after one has
      // succeeded; a later failure does not clear an earlier success.
      widened = ::listen(fd, SOMAXCONN) == 0 || widened;
    }
  }
  ::closedir(descriptors);
  return widened;
}

}  // namespace cxa::dev
