#pragma once

namespace cxa::dev {

// Raises the backlog of this process's listening TCP socket on 127.0.0.1
// `port` to the system's maximum. Debian's cpp-httplib is a shared library
// built with a backlog of 5, and a burst of calls (a page's refresh, a test
// runner's parallel pages) overflowed it: the kernel dropped connections
// before the server could accept them. Linux lets listen() be called again
// on a listening socket to change its backlog. Returns whether a socket was
// found and changed.
bool widen_listen_backlog(int port);

}  // namespace cxa::dev
