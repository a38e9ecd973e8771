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
  return set;
}

}  // namespace

void block_shutdown_signals() {
  const sigset_t set = shutdown_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ShutdownWaiter::ShutdownWaiter(std::function<void()> on_signal)
    : waiter_([on_signal = std::move(on_signal), ending = ending_] {
        const sigset_t set = shutdown_set();
        int signal_number = 0;
        sigwait(&set, &signal_number);
        if (!ending->load()) on_signal();
      }) {}

ShutdownWaiter::~ShutdownWaiter() {
  ending_->store(true);
  // Directed at the waiter thread alone; it takes the signal from sigwait.
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
}

}  // namespace cxa::dev
