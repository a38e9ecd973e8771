#include "platform/child_exit.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#if defined(__APPLE__)
#include <sys/event.h>
#elif defined(__linux__)
#include <sys/syscall.h>
#endif

#include "core/escaped_exception.hpp"

namespace cxa::platform {

#if defined(__APPLE__)
system::UniqueFd exit_descriptor(pid_t pid) {
  system::UniqueFd queue(::kqueue());
  if (!queue.valid()) return {};
  struct kevent change {};
  EV_SET(&change, pid, EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
  // Fails (ESRCH) when the child is already gone: the caller then reaps it
  // at its first look.
  if (::kevent(queue.get(), &change, 1, nullptr, 0, nullptr) != 0) return {};
  return queue;
}
#elif defined(__linux__) && defined(SYS_pidfd_open)
system::UniqueFd exit_descriptor(pid_t pid) {
  // Closed on exec by the kernel. Not reaped yet, so `pid` cannot name
  // another process.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return {};
  return system::UniqueFd(static_cast<int>(fd));
}
#else
system::UniqueFd exit_descriptor(pid_t /*pid*/) { return {}; }
#endif

std::optional<int> reap_if_exited(pid_t pid) {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(pid, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return std::nullopt;
  if (reaped < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reap_in_background(pid_t pid) {
  if (reap_if_exited(pid)) return;
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& error) {
    // No thread to be had: the child stays a zombie until this process ends.
    log_escaped_exception("reaping a child nobody waits for", error.what());
  }
}

}  // namespace cxa::platform
