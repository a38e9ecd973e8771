#include "shutdown_signals.hpp"

#include <pthread.h>

#include <csignal>

namespace cxa::dev {
namespace {

sigset_t shutdown_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);  // wakes the waiter when serving ends on its own
  return set;
}

}  // namespace

void block_shutdown_signals() {
  const sigset_t set = shutdown_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ShutdownWaiter::ShutdownWaiter(std::function<void()> on_signal)
    : waiter_([this, on_signal = std::move(on_signal)] {
        const sigset_t set = shutdown_set();
        int signal_number = 0;
        do {
          sigwait(&set, &signal_number);
        } while (signal_number == SIGUSR1 && !ending_.load());
        if (signal_number != SIGUSR1) on_signal();
      }) {}

ShutdownWaiter::~ShutdownWaiter() {
  ending_.store(true);
  // Directed at the waiter thread alone; it takes the signal from sigwait.
  // When a shutdown signal already ended it, the thread is gone and this
  // does nothing.
  pthread_kill(waiter_.native_handle(), SIGUSR1);
  waiter_.join();
}

}  // namespace cxa::dev
