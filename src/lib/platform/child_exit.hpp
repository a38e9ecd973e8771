#pragma once

// Noticing that a child of this process has exited, without a SIGCHLD
// handler (GLib and WebKit in the same process reap their own children) and
// without a thread waiting for it.

#include <sys/types.h>

#include <optional>

#include "system/unique_fd.hpp"

namespace cxa::platform {

// A descriptor that becomes readable once child `pid` has exited: a pidfd
// on Linux, a kqueue watching the process on macOS. Invalid where the system
// offers neither (an old kernel, a sandbox refusing the call): the caller
// then asks reap_if_exited() from time to time.
system::UniqueFd exit_descriptor(pid_t pid);

// Reaps child `pid` when it has exited and gives its exit status: -1 when it
// died from a signal, or when it cannot be waited for any more (somebody
// else reaped it). None while it runs.
std::optional<int> reap_if_exited(pid_t pid);

// Reaps child `pid` whenever it exits, on a detached thread that waits for
// it, so that a child nobody waits for any more (its caller went away) does
// not stay a zombie. The child is left running.
void reap_in_background(pid_t pid);

}  // namespace cxa::platform
